// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vandd::http {

// Rows (an array of objects) as CSV (RFC 4180, CR LF): a header of the
// members in the order they first appear (an object's members as
// "name.member"), then a line per row; a member a row lacks is an empty
// cell, an array its JSON text.
std::string csvText(const nlohmann::json& rows);

}  // namespace vandd::http

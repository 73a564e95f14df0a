// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vandd::http {

// Rows (an array of flat objects) as CSV (RFC 4180, CR LF): a header of the
// members in the order they first appear, then a line per row; a member a
// row lacks is an empty cell, a nested value its JSON text.
std::string csvText(const nlohmann::json& rows);

}  // namespace vandd::http

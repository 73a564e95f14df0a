// SPDX-License-Identifier: MIT
// A record line as a JSON object of named fields: decimal fields as
// numbers, hexadecimal and text fields as strings. A line of an operation
// without a field table is {"line": "..."}.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vandd {

nlohmann::json RecordJson(const std::string& op, const std::string& line);

}  // namespace vandd

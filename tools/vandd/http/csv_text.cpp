// SPDX-License-Identifier: MIT
#include "csv_text.h"

#include <vector>

namespace vandd::http {
namespace {

using nlohmann::json;

std::string Cell(const std::string& text) {
    // A leading = + - @ would be read as a formula by a spreadsheet.
    bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    bool quote = formula || text.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) return text;
    std::string out = "\"";
    if (formula) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Value(const json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return Cell(v.get<std::string>());
    if (v.is_number()) return v.dump();   // a number's own text: no formula, no quotes
    return Cell(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string csvText(const json& rows) {
    std::vector<std::string> columns;
    if (rows.is_array()) {
        for (const json& row : rows) {
            if (!row.is_object()) continue;
            for (const auto& [key, v] : row.items()) {
                (void)v;
                bool known = false;
                for (const auto& c : columns) known = known || c == key;
                if (!known) columns.push_back(key);
            }
        }
    }
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + Cell(columns[i]);
    out += "\r\n";
    if (!rows.is_array()) return out;
    for (const json& row : rows) {
        if (!row.is_object()) continue;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) out += ',';
            auto it = row.find(columns[i]);
            if (it != row.end()) out += Value(*it);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace vandd::http

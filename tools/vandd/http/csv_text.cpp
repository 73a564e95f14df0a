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

// A row's members, an object's own members under "name.member"; bounded
// by the depth of the service's rows, not by recursion on outside input.
void Flatten(const json& object, const std::string& prefix, int depth, std::vector<std::pair<std::string, json>>& out) {
    for (const auto& [key, v] : object.items()) {
        if (v.is_object() && depth < 4) Flatten(v, prefix + key + ".", depth + 1, out);
        else out.emplace_back(prefix + key, v);
    }
}

}  // namespace

std::string csvText(const json& rows) {
    std::vector<std::string> columns;
    std::vector<std::vector<std::pair<std::string, json>>> flat;
    if (rows.is_array()) {
        for (const json& row : rows) {
            if (!row.is_object()) continue;
            flat.emplace_back();
            Flatten(row, "", 0, flat.back());
            for (const auto& cell : flat.back()) {
                bool known = false;
                for (const auto& c : columns) known = known || c == cell.first;
                if (!known) columns.push_back(cell.first);
            }
        }
    }
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + Cell(columns[i]);
    out += "\r\n";
    for (const auto& row : flat) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) out += ',';
            for (const auto& cell : row) {
                if (cell.first != columns[i]) continue;
                out += Value(cell.second);
                break;
            }
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace vandd::http

// SPDX-License-Identifier: MIT
#include "record_json.h"

#include <cstdlib>

#include "record_fields.h"

namespace vandd {

// Names the parts of a record line for JSON by pairing each field shape with the value SplitRecord
// cut for it, leaving out the fixed zeros.
nlohmann::json RecordJson(const std::string& op, const std::string& line) {
    const std::vector<FieldShape> fields = RecordFields(op);
    nlohmann::json out = nlohmann::json::object();
    if (fields.empty()) {
        out["line"] = line;
        return out;
    }
    const auto values = SplitRecord(fields, line);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == 'z') continue;
        const std::string& v = values[i].second;
        // An empty or non-digit value stays a string, so it is not mistaken for 0; "000201"
        // becomes the number 201.
        const bool digits = fields[i].kind == 'd' && !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
        if (digits) out[fields[i].name] = std::strtol(v.c_str(), nullptr, 10);
        else out[fields[i].name] = v;
    }
    return out;
}

}  // namespace vandd

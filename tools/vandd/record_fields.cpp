// SPDX-License-Identifier: MIT
#include "record_fields.h"

#include <map>

#include "vand.h"

namespace vandd {

// Gives the rest of the service one view of a record line's layout. RecordFields turns the
// library's table for an operation into FieldShapes, adding the defaults that CSV rows fall back
// on. SplitRecord then uses those shapes to cut a line into named values, and ReadOpFor finds the
// read that matches a write. An operation the library has no table for gives an empty list, which
// callers must handle.
std::vector<FieldShape> RecordFields(const std::string& op) {
    std::vector<FieldShape> out;
    const vand_field* fields = nullptr;
    size_t count = 0;
    if (vand_record_fields(op.c_str(), 0, &fields, &count) != VAND_OK) return out;
    for (size_t i = 0; i < count; ++i) {
        const vand_field& f = fields[i];
        FieldShape s;
        s.name = f.name;
        switch (f.kind) {
            case VAND_FIELD_TEXT:
            case VAND_FIELD_RAW: s.kind = 't'; break;
            case VAND_FIELD_DECIMAL:
            case VAND_FIELD_DIGIT: s.kind = 'd'; break;
            case VAND_FIELD_ZEROS: s.kind = 'z'; break;
            default: s.kind = 'h'; break;
        }
        s.column = f.column;
        s.width = f.width;
        s.zeros = f.zeros;
        s.joinsNext = f.joins_next != 0;
        // What a CSV row that leaves the field out gets: every scale (00),
        // mode S, a blank text, zeros.
        if (s.name == "mode") s.fallback = "S";
        else if (s.kind != 't') s.fallback = std::string(s.width - s.zeros, '0');
        out.push_back(s);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> SplitRecord(const std::vector<FieldShape>& fields,
                                                             const std::string& line) {
    // Byte offset of each character's first byte. "Käse" gives 0, 1, 3, 4 and the end 5, so column
    // 2 is byte 3.
    std::vector<size_t> starts;
    for (size_t i = 0; i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(line.size());
    // A column past the end maps to the line's end, so a short line gives empty values and substr
    // stays in range.
    auto at = [&](size_t column) { return column < starts.size() ? starts[column] : line.size(); };
    std::vector<std::pair<std::string, std::string>> out;
    for (const FieldShape& f : fields) {
        const size_t from = at(f.column + f.zeros), to = at(f.column + f.width);
        std::string v = line.substr(from, to - from);
        if (f.kind == 't')
            while (!v.empty() && v.back() == ' ') v.pop_back();
        out.emplace_back(f.name, v);
    }
    return out;
}

// An empty result means the write has no matching read; RunVerify then fails the job before any
// exchange.
std::string ReadOpFor(const std::string& writeOp) {
    static const std::map<std::string, std::string> reads = {
        {"plw", "plr"}, {"caw", "car"},     {"famw", "famr"},   {"pldw", "pldr"}, {"relw", "relr"},
        {"cbw", "cbr"}, {"cfgmw", "cfgmr"}, {"bobw", "bobr"},   {"epromw", "epromr"},
    };
    const auto it = reads.find(writeOp);
    return it != reads.end() ? it->second : "";
}

}  // namespace vandd

// SPDX-License-Identifier: MIT
#include "record_fields.h"

#include <map>

namespace vandd {

const std::vector<FieldSpec>& RecordFields(const std::string& op) {
    // A PLU line: "S 05 000201 0 0 NAME(24) 000301 01 00000205 1 0 0 0"; the
    // two zeros before the code are the layout's, not a field.
    static const std::vector<FieldSpec> plu = {
        {"mode", 't', 0, 1, "S"},
        {"scale", 'd', 2, 2, "00"},
        {"record", 'd', 5, 6, ""},
        {"flag_bit7", 'd', 12, 1, "0"},
        {"flag_bits45", 'd', 14, 1, "0"},
        {"name", 't', 16, 24, ""},
        {"price", 'h', 41, 6, "000000"},
        {"byte36_bits0to5", 'h', 48, 2, "00"},
        {"code", 'h', 53, 6, "000000"},
        {"byte36_bits67", 'd', 60, 1, "0"},
        {"flag_bit0", 'd', 62, 1, "0"},
        {"flag_bits12", 'd', 64, 1, "0"},
        {"flag_bit3", 'd', 66, 1, "0"},
    };
    static const std::vector<FieldSpec> none;
    return op == "plw" || op == "plr" ? plu : none;
}

std::vector<std::pair<std::string, std::string>> SplitRecord(const std::vector<FieldSpec>& fields,
                                                             const std::string& line) {
    // Columns count characters: a name may hold characters of several bytes.
    std::vector<size_t> starts;
    for (size_t i = 0; i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(line.size());
    auto at = [&](size_t column) { return column < starts.size() ? starts[column] : line.size(); };
    std::vector<std::pair<std::string, std::string>> out;
    for (const FieldSpec& f : fields) {
        const size_t from = at(f.column), to = at(f.column + f.width);
        std::string v = line.substr(from, to - from);
        if (f.kind == 't')
            while (!v.empty() && v.back() == ' ') v.pop_back();
        out.emplace_back(f.name, v);
    }
    return out;
}

std::string ReadOpFor(const std::string& writeOp) {
    static const std::map<std::string, std::string> reads = {
        {"plw", "plr"}, {"caw", "car"},     {"famw", "famr"},   {"pldw", "pldr"}, {"relw", "relr"},
        {"cbw", "cbr"}, {"cfgmw", "cfgmr"}, {"bobw", "bobr"},   {"epromw", "epromr"},
    };
    const auto it = reads.find(writeOp);
    return it != reads.end() ? it->second : "";
}

}  // namespace vandd

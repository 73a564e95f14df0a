// SPDX-License-Identifier: MIT
// The fields of a record line, by name, from the library's own table
// (vand_record_fields): where each stands in the line, how wide it is and
// what it holds. Everything in the service that names fields (the CSV price
// list, records as JSON, the verify report) asks here.
#pragma once

#include <string>
#include <vector>

namespace vandd {

struct FieldShape {
    std::string name;
    char kind;            // 'd' decimal digits, 'h' hexadecimal digits (and six bits), 't' text, 'z' zeros
    size_t column;        // from 0, in the line
    size_t width;         // characters, the zeros included
    size_t zeros;         // of them, the leading '0's the record does not hold
    bool joinsNext;       // no blank follows it
    std::string fallback; // a CSV row that leaves the field out gets this
};

// The fields of op's lines ("plw" and "plr" alike), in line order; empty for
// an operation without a layout (its lines are then taken whole).
std::vector<FieldShape> RecordFields(const std::string& op);
// The line's value of each field, without its zeros (text fields without
// their padding). Columns count characters: a UTF-8 name's character of
// several bytes is one.
std::vector<std::pair<std::string, std::string>> SplitRecord(const std::vector<FieldShape>& fields,
                                                             const std::string& line);
// The read operation that gives back what a write stores ("plw" -> "plr").
std::string ReadOpFor(const std::string& writeOp);

}  // namespace vandd

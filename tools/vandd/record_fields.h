// SPDX-License-Identifier: MIT
// The fields of a record line, by name: where each stands in the line, how
// wide it is and what it holds. The service's one view of the line layouts;
// everything that names fields (the CSV price list, records as JSON, the
// verify report) asks here.
#pragma once

#include <string>
#include <vector>

namespace vandd {

struct FieldSpec {
    std::string name;
    char kind;            // 'd' decimal digits, 'h' hexadecimal digits, 't' text
    size_t column;        // from 0, in the line
    size_t width;         // characters
    std::string fallback; // a CSV row that leaves the field out gets this
};

// The fields of op's lines ("plw" and "plr" alike), in line order; empty for
// an operation whose lines are not laid out here (its lines are then taken
// and compared whole).
const std::vector<FieldSpec>& RecordFields(const std::string& op);
// The line's value of each field (text fields without their padding).
std::vector<std::pair<std::string, std::string>> SplitRecord(const std::vector<FieldSpec>& fields,
                                                             const std::string& line);
// The read operation that gives back what a write stores ("plw" -> "plr").
std::string ReadOpFor(const std::string& writeOp);

}  // namespace vandd

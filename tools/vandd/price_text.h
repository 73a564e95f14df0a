// SPDX-License-Identifier: MIT
// Which lines of a job's text go to which scale. A line names its mode and
// scale ("S 05 000201 ..."): a line of scale 00 is shop-wide and goes to
// every target under the target's own mode and number; a line naming a
// scale goes only to the targets of that mode and number. Other lines
// (comments, the hot folder's header, blank lines) go nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vandd {

struct PlannedLine {
    int64_t line;        // from 1, of the job's text
    std::string text;    // as it is sent, without its line end
    long record;         // the record it writes
};

std::vector<std::string> SplitLines(const std::string& text);
std::vector<PlannedLine> PlanLines(const std::string& text, char mode, int number);
// The record number of a line of the scales' form; -1 when it has none.
long RecordOf(const std::string& line);

}  // namespace vandd

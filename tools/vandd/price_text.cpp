// SPDX-License-Identifier: MIT
#include "price_text.h"

#include <cstdio>
#include <cstdlib>

namespace vandd {
namespace {

// The number of the digits at at, or -1.
long DigitsAt(const std::string& line, size_t at, size_t* end) {
    size_t i = at;
    // At most six digits are read, so n stays at or below 999999 and cannot overflow.
    long n = 0;
    while (i < line.size() && i - at < 6 && line[i] >= '0' && line[i] <= '9') n = n * 10 + (line[i++] - '0');
    if (end != nullptr) *end = i;
    // -1 keeps a missing number apart from a real 0.
    return i == at ? -1 : n;
}

}  // namespace

// Blank lines are kept, so that index plus one is the line's number in the text: "a\r\n\r\nb"
// gives a, an empty line and b. A final line end adds no further line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        at = end + 1;
    }
    return lines;
}

long RecordOf(const std::string& line) {
    if (line.size() < 6 || (line[0] != 'S' && line[0] != 'T') || line[1] != ' ') return -1;
    // The number stands at column 5, behind mode, blank, two digits of scale and blank: "S 05
    // 000201" gives 201.
    return DigitsAt(line, 5, nullptr);
}

std::vector<PlannedLine> PlanLines(const std::string& text, char mode, int number) {
    std::vector<PlannedLine> out;
    const std::vector<std::string> lines = SplitLines(text);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", number);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 6 || (line[0] != 'S' && line[0] != 'T') || line[1] != ' ') continue;
        size_t end = 0;
        const long scale = DigitsAt(line, 2, &end);
        if (scale < 0) continue;
        const long record = RecordOf(line);
        if (scale == 0) {
            // Shop-wide: the target's mode and number in the line's own field.
            std::string mine = line;
            mine[0] = mode;
            // end is where the scale's digits stop. For mode T and number 7, "S 00 000201" becomes
            // "T 07 000201".
            mine.replace(2, end - 2, digits);
            // i + 1 counts the lines passed over too, so it is the position in the job's text.
            out.push_back(PlannedLine{static_cast<int64_t>(i + 1), mine, record});
        } else if (line[0] == mode && scale == number) {
            out.push_back(PlannedLine{static_cast<int64_t>(i + 1), line, record});
        }
    }
    return out;
}

}  // namespace vandd

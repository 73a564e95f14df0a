// SPDX-License-Identifier: MIT
#include "fleet_plan.h"

#include <cctype>

namespace {

// The next blank-separated number of line from at, of at most digits digits;
// -1 when there is none.
long NumberAt(const std::string& line, size_t* at, size_t digits) {
    while (*at < line.size() && line[*at] == ' ') ++*at;
    long n = 0;
    size_t count = 0;
    for (; *at < line.size() && std::isdigit(static_cast<unsigned char>(line[*at])) != 0; ++*at, ++count) {
        // One digit too many fails the whole number instead of splitting it: with digits at 4,
        // "00005" gives -1.
        if (count == digits) return -1;
        n = n * 10 + (line[*at] - '0');
    }
    return count == 0 ? -1 : n;
}

// Tells whether a line begins with this mode, scale and a record in range. "S 05 000201" gives s =
// 5 and r = 201; NumberAt moves at along, so the scale must be read before the record.
bool IsFor(const std::string& line, char mode, int scale, int first, int last) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    // Only the line's letter is raised to upper case, so "s" matches a mode of 'S'.
    if (std::toupper(static_cast<unsigned char>(line[at])) != static_cast<unsigned char>(mode)) return false;
    ++at;
    if (at >= line.size() || line[at] != ' ') return false;
    const long s = NumberAt(line, &at, 4);
    const long r = NumberAt(line, &at, 6);
    return s == scale && r >= first && r <= last;
}

}  // namespace

std::vector<size_t> LinesFor(const std::string& text, char mode, int scale, int first, int last) {
    std::vector<size_t> lines;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        // Empty lines and lines for other scales are numbered too, which keeps the numbers in step
        // with CountLines.
        ++number;
        const size_t lf = text.find('\n', at);
        const size_t cr = lf == std::string::npos ? text.find('\r', at) : std::string::npos;
        const size_t end = lf != std::string::npos ? lf : cr != std::string::npos ? cr : text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsFor(line, mode, scale, first, last)) lines.push_back(number);
        // After the last line without an end this goes one past the size, which ends the loop.
        at = end + 1;
    }
    return lines;
}

std::string LineRanges(const std::vector<size_t>& lines) {
    if (lines.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < lines.size();) {
        // Expects ascending numbers. For 1, 2, 3, 5 the run from 1 reaches 3 and gives "1-3", then
        // 5 stands alone.
        size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
        out += (out.empty() ? "" : ",") + std::to_string(lines[i]);
        if (j > i) out += "-" + std::to_string(lines[j]);
        i = j + 1;
    }
    return out;
}

// SPDX-License-Identifier: MIT
#include "records/line_layout_text.h"

namespace {

constexpr char kEot = '\x04';
// The scale digits of a line are looked for this far behind its header.
constexpr int kDigitsReach = 10;

bool IsHeader(const char* text, int at) {
    return at + 2 < kLineLayoutTextSize && text[at] == 'L' && text[at + 2] == ':';
}

bool EndsLine(char c) { return c == '\r' || c == '\n' || c == kEot; }

}  // namespace

LineLayout ParseLineLayout(const char* text) {
    LineLayout layout;
    int at = 0;
    int line = -1;
    while (at < kLineLayoutTextSize && text[at] != kEot) {
        if (!IsHeader(text, at) || line + 1 >= kGatewayLines) break;
        ++line;

        // The digits count only once their list is seen to end where it
        // should: at a blank, or at the line's end (a line without S entries).
        bool listed[10] = {};
        int p = at + 3;
        const int reach = p + kDigitsReach < kLineLayoutTextSize ? p + kDigitsReach : kLineLayoutTextSize;
        while (p < reach && text[p] != ' ' && !EndsLine(text[p])) {
            if (text[p] >= '1' && text[p] <= '9') listed[text[p] - '0'] = true;
            ++p;
        }
        if (p >= reach) break;
        for (int d = 1; d <= 9; ++d)
            if (listed[d]) layout.lists[line][d] = true;

        while (p < kLineLayoutTextSize && !EndsLine(text[p])) {
            if (text[p] == 's' && p + 2 < kLineLayoutTextSize && text[p + 1] >= '0' && text[p + 1] <= '9' &&
                text[p + 2] == 'p')
                layout.sEntryLine[text[p + 1] - '0'] = line;
            ++p;
        }
        if (p >= kLineLayoutTextSize || text[p] == kEot) break;
        // Past the line end: CR LF, or a lone CR or LF.
        at = p + 1;
        if (text[p] == '\r' && at < kLineLayoutTextSize && text[at] == '\n') ++at;
    }
    return layout;
}

// SPDX-License-Identifier: MIT
// The gateway box's line layout text: one line per gateway line, each ended
// by CR LF, the whole ended by EOT, as in
//
//   L1:12 s3p1 CR LF  L2:4 CR LF  EOT
//
// A line begins with its header (L, one character, ':') and the scale digits
// 1 to 9 that the line lists, ended by a blank; behind them "s<d>p" says that
// S entry d stands on that line.
#pragma once

// The text as EnviaAnalinVAND leaves it, its zero included.
constexpr int kLineLayoutTextSize = 124;
constexpr int kGatewayLines = 4;
constexpr int kSEntries = 10;

struct LineLayout {
    // Which scale numbers 1 to 9 each gateway line lists (index 0 unused).
    bool lists[kGatewayLines][10] = {};
    // The gateway line on which S entry d stands, or -1.
    int sEntryLine[kSEntries] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Reads text (kLineLayoutTextSize bytes; nothing past them is looked at).
// The lines are taken in order, the first header being gateway line 0. The
// parse ends at the EOT, at the end of the text, and at the first line that
// cannot be read: one that does not begin with a header, a header whose scale
// digits are not ended by a blank (or the line's end) within ten characters,
// or a fifth header (the box has four lines). What the lines before it said
// is kept.
LineLayout ParseLineLayout(const char* text);

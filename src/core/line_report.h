// SPDX-License-Identifier: MIT
// What became of each line of a write text. The write flows tell an observer
// when one is set on the context; the exported functions set none.
#pragma once

#include <cstddef>
#include <cstdint>

enum class LineOutcome {
    Sent,     // the scale took the record
    Skipped,  // the line is for another mode, scale or record range
    Refused,  // the library did not send it: the code says why
    Failed,   // sent, and the scale or the link did not take it
};

class LineObserver {
public:
    virtual ~LineObserver() = default;
    // line points into the caller's text; length includes the line end.
    virtual void OnLine(const char* line, size_t length, LineOutcome outcome, int32_t code) = 0;
};

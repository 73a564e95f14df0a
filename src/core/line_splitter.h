// SPDX-License-Identifier: MIT
// How a write text is cut into lines: after a line's first LF, else after a
// CR when the rest holds no LF, else at the end of the text.
#pragma once

#include <cstddef>
#include <cstring>

// The next LF is looked for once and kept, so text without LFs costs one
// pass, not one pass per line. One splitter walks one text from its start.
class LineSplitter {
public:
    // The length of the line at t, its end included.
    size_t Length(const char* t) {
        if (!searched_ || (lf_ != nullptr && lf_ < t)) {
            lf_ = std::strchr(t, '\n');
            searched_ = true;
        }
        if (lf_ != nullptr) return static_cast<size_t>(lf_ - t) + 1;
        const char* cr = std::strchr(t, '\r');
        return cr != nullptr ? static_cast<size_t>(cr - t) + 1 : std::strlen(t);
    }

private:
    const char* lf_ = nullptr;
    bool searched_ = false;  // once none is found, none comes later
};

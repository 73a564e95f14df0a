// SPDX-License-Identifier: MIT
// A write text of a handle that takes UTF-8, as the write flows take it: in
// Windows-1252, up to the first line that cannot be converted. The flows name
// their lines by places in that text; the caller is told of the same lines
// in its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Utf8WriteText {
public:
    // text: the caller's, zero-terminated.
    explicit Utf8WriteText(const char* text);

    // The lines before the first that cannot be converted, zero-terminated.
    const char* converted() const { return converted_.c_str(); }

    // Whether a line could not be converted; then its place and length in
    // the caller's text and the column (from 1, in characters) of the
    // character it stopped at.
    bool stopped() const { return stopped_; }
    size_t stopAt() const { return stopAt_; }
    size_t stopLength() const { return stopLength_; }
    size_t stopColumn() const { return stopColumn_; }

    // The place in the caller's text of place at of converted() (0 to its
    // length).
    size_t Original(size_t at) const;

private:
    struct Mark {
        size_t converted;
        size_t original;
    };
    const char* text_;
    size_t length_;
    std::string converted_;
    std::vector<Mark> lineStarts_;
    bool stopped_ = false;
    size_t stopAt_ = 0, stopLength_ = 0, stopColumn_ = 0;
};

// SPDX-License-Identifier: MIT
#include "vand/write_text.h"

#include <algorithm>
#include <cstring>

#include "core/line_splitter.h"
#include "records/cp1252.h"

namespace {

// The characters of text[0..at), a byte that is no UTF-8 counted as one.
size_t Characters(const char* text, size_t n, size_t at) {
    size_t count = 0;
    for (size_t i = 0; i < at; ++count) {
        size_t length = 1;
        cp1252::DecodeUtf8(text, n, i, &length);
        i += length;
    }
    return count;
}

}  // namespace

Utf8WriteText::Utf8WriteText(const char* text) : text_(text), length_(std::strlen(text)) {
    LineSplitter lines;
    for (const char* t = text; *t != '\0';) {
        const size_t length = lines.Length(t);
        const size_t at = static_cast<size_t>(t - text);
        lineStarts_.push_back(Mark{converted_.size(), at});
        const size_t before = converted_.size();
        cp1252::Stop stop;
        if (!cp1252::AppendCp1252(t, length, converted_, &stop)) {
            converted_.resize(before);
            lineStarts_.pop_back();
            stopped_ = true;
            stopAt_ = at;
            stopLength_ = length;
            stopColumn_ = Characters(t, length, stop.at) + 1;
            return;
        }
        t += length;
    }
}

size_t Utf8WriteText::Original(size_t at) const {
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at,
                                        [](size_t place, const Mark& m) { return place < m.converted; });
    if (after == lineStarts_.begin()) return at;  // no lines: nothing but place 0
    const Mark& m = *(after - 1);
    // Each byte of the converted text is one character of the caller's.
    size_t original = m.original;
    for (size_t c = m.converted; c < at && original < length_; ++c) {
        size_t length = 1;
        cp1252::DecodeUtf8(text_, length_, original, &length);
        original += length;
    }
    return original;
}

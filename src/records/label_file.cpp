// SPDX-License-Identifier: MIT
#include "records/label_file.h"

#include <cstdio>

#include "vanddll.h"

namespace {

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f != nullptr) std::fclose(f);
    }
};

constexpr int kEnd = 0x100;  // a byte that is not there

// fgetc's byte, or kEnd at the end of the file or on an error.
int NextByte(std::FILE* f) {
    const int c = std::fgetc(f);
    return c == EOF ? kEnd : c;
}

// Counts a missing byte as 0xFF, as the marks are tested.
bool IsFfOrEnd(int b) { return b == 0xFF || b == kEnd; }

}  // namespace

int32_t LoadLabelFile(const char* path, uint8_t out[kMaxLabelBytes], int* length) {
    *length = 0;
    if (path == nullptr) return VANDDLL_E_LABEL_PATH;
    FileCloser file{std::fopen(path, "rb")};
    if (file.f == nullptr) return VANDDLL_E_NOT_OPEN;
    std::FILE* f = file.f;

    const int l0 = NextByte(f);
    const int l1 = NextByte(f);
    if (l0 == kEnd || IsFfOrEnd(l1)) return VANDDLL_E_LABEL_SHORT;
    const int n = l0 * 256 + l1;
    if (n <= kLabelHeadBytes) return VANDDLL_E_LABEL_SHORT;
    if (n > kMaxLabelBytes) return VANDDLL_E_LABEL_LONG;

    const int c0 = NextByte(f);
    const int c1 = NextByte(f);
    if (c0 == kEnd || IsFfOrEnd(c1)) return VANDDLL_E_LABEL_FORMAT;
    for (int offset = 4; offset < kLabelHeadBytes; ++offset) {
        const int b = NextByte(f);
        if (b == kEnd) return VANDDLL_E_LABEL_FORMAT;
        if ((offset == 25 || offset == 27) && b == 0xFF) return VANDDLL_E_LABEL_FORMAT;
    }
    const int count = c0 * 256 + c1;
    if (count == 0 || count > 10) return VANDDLL_E_OTHER_REQUEST;

    if (std::fseek(f, 0, SEEK_SET) != 0) return VANDDLL_E_LABEL_REWIND;
    const size_t got = std::fread(out, 1, static_cast<size_t>(n), f);
    if (std::ferror(f)) return VANDDLL_E_LABEL_IO;
    if (got != static_cast<size_t>(n)) return VANDDLL_E_LABEL_FORMAT;
    *length = n;
    return VANDDLL_OK;
}

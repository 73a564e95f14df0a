// SPDX-License-Identifier: MIT
#include "records/label_file.h"

#include "records/byte_source.h"
#include "vanddll.h"

namespace {

// Takes one label definition from a file or from memory once its 28 leading bytes pass the checks.
// Both entry points clear *length and hand a ByteSource to ParseLabel, which reads the head, tests
// it in an order that decides the code when several things are wrong, then rewinds and reads the
// whole label. *length is set only on success, though out may already hold bytes when the last
// read fails.
constexpr int kEnd = 0x100;  // a byte that is not there

// Counts a missing byte as 0xFF, as the marks are tested.
bool IsFfOrEnd(int b) { return b == 0xFF || b == kEnd; }

int32_t ParseLabel(ByteSource& source, uint8_t out[kMaxLabelBytes], int* length) {
    uint8_t head[kLabelHeadBytes];
    const size_t got = source.Read(head, sizeof head);
    // Keeps the checks off the part of head that a short read left unfilled.
    const auto byteAt = [&](int offset) { return static_cast<size_t>(offset) < got ? head[offset] : kEnd; };

    const int l0 = byteAt(0);
    const int l1 = byteAt(1);
    // A first byte of 0xFF passes here, but makes a length of at least 65280, which the upper
    // limit refuses.
    if (l0 == kEnd || IsFfOrEnd(l1)) return VANDDLL_E_LABEL_SHORT;
    const int n = l0 * 256 + l1;
    if (n <= kLabelHeadBytes) return VANDDLL_E_LABEL_SHORT;
    if (n > kMaxLabelBytes) return VANDDLL_E_LABEL_LONG;

    const int c0 = byteAt(2);
    const int c1 = byteAt(3);
    if (c0 == kEnd || IsFfOrEnd(c1)) return VANDDLL_E_LABEL_FORMAT;
    for (int offset = 4; offset < kLabelHeadBytes; ++offset) {
        const int b = byteAt(offset);
        if (b == kEnd) return VANDDLL_E_LABEL_FORMAT;
        if ((offset == 25 || offset == 27) && b == 0xFF) return VANDDLL_E_LABEL_FORMAT;
    }
    const int count = c0 * 256 + c1;
    if (count == 0 || count > 10) return VANDDLL_E_OTHER_REQUEST;

    if (!source.Seek(0)) return VANDDLL_E_LABEL_REWIND;
    const size_t taken = source.Read(out, static_cast<size_t>(n));
    // Tested before the byte count, so a read error is not reported as a short file.
    if (source.Failed()) return VANDDLL_E_LABEL_IO;
    if (taken != static_cast<size_t>(n)) return VANDDLL_E_LABEL_FORMAT;
    *length = n;
    return VANDDLL_OK;
}

}  // namespace

int32_t LoadLabelFile(const char* path, uint8_t out[kMaxLabelBytes], int* length) {
    *length = 0;
    if (path == nullptr) return VANDDLL_E_LABEL_PATH;
    FileSource file(path);
    if (!file.IsOpen()) return VANDDLL_E_NOT_OPEN;
    return ParseLabel(file, out, length);
}

int32_t ParseLabelBytes(const uint8_t* data, size_t size, uint8_t out[kMaxLabelBytes], int* length) {
    *length = 0;
    MemorySource bytes(data, size);
    return ParseLabel(bytes, out, length);
}

// SPDX-License-Identifier: MIT
#include "records/record_text.h"

#include <cstring>

namespace {

// Takes lowercase digits too; -1 marks any other character, the terminator included.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char HexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

int Digits(int value) {
    int n = 1;
    for (; value >= 10; value /= 10) ++n;
    return n;
}

}  // namespace

// For record 12 and n = 24 the bytes start at 5 + 2 + 1 = 8 and the length must be 8 + 24 + 2 =
// 34. The length is compared first, which keeps the later indexing inside the line.
bool RecordBytesFromDirectLine(const char* line, size_t length, int record, uint8_t* out, int n) {
    if (line == nullptr || record < 0 || n < 0) return false;
    const size_t at = 5 + static_cast<size_t>(Digits(record)) + 1;
    if (length != at + static_cast<size_t>(n) + 2 || line[at - 1] != ' ') return false;
    if (line[at + n] != '\r' || line[at + n + 1] != '\n') return false;
    std::memcpy(out, line + at, static_cast<size_t>(n));
    return true;
}

bool RecordBytesFromGatewayLine(const char* line, uint8_t* out, int n) {
    if (line == nullptr || n < 0) return false;
    // A line that ends within its first eight characters must not be read beyond its terminator.
    for (int i = 0; i < kGatewayRecordDigitsAt; ++i)
        if (line[i] == '\0') return false;
    const char* digits = line + kGatewayRecordDigitsAt;
    for (int i = 0; i < 2 * n; ++i)
        if (HexValue(digits[i]) < 0) return false;  // the terminator stops it too
    // Runs only once all digits have passed, so a refused line leaves out untouched; 3F becomes
    // 63.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) * 16 + HexValue(digits[2 * i + 1]));
    return true;
}

// The buffers must not overlap, since two characters are written for each byte read.
void RecordBytesAsHexLine(const uint8_t* bytes, int n, char* out) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = HexDigit(bytes[i] >> 4);
        out[2 * i + 1] = HexDigit(bytes[i] & 0x0F);
    }
    out[2 * n] = '\r';
    out[2 * n + 1] = '\n';
    out[2 * n + 2] = '\0';
}

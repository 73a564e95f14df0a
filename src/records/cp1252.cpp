// SPDX-License-Identifier: MIT
#include "records/cp1252.h"

namespace cp1252 {

namespace {

// Bytes 0x80 to 0x9F; the other bytes stand for the code point of their value.
const uint16_t kRow8And9[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Needs at < n, since the first byte is read without a check. *length changes from 1 only on
// success, so a caller can step over a bad byte.
uint32_t DecodeUtf8(const char* text, size_t n, size_t at, size_t* length) {
    *length = 1;
    const unsigned char b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return b0;
    size_t need;
    uint32_t cp;
    uint32_t least;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values
    // beyond U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1Fu, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0Fu, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07u, least = 0x10000;
    } else {
        return kNotUtf8;  // a continuation byte, or a lead byte no character has
    }
    // n - at counts the lead byte too, so it must exceed need: E2 82 at the end of the text has 2
    // bytes left, needs 2 more after the lead, and is refused.
    if (n - at <= need) return kNotUtf8;
    for (size_t k = 1; k <= need; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[at + k]);
        if (!IsContinuation(b)) return kNotUtf8;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // least catches overlong forms that the lead byte alone does not show, such as E0 80 80, which
    // decodes to 0.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
    *length = need + 1;
    return cp;
}

int ByteOf(uint32_t codePoint) {
    // Code points 0x80 to 0x9F must go through the table: U+0081 is found there as byte 0x81, but
    // U+0080 is not, because byte 0x80 stands for U+20AC.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kRow8And9[i] == codePoint) return 0x80 + i;
    return -1;
}

uint32_t CodePointOf(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kRow8And9[byte - 0x80] : byte;
}

bool AppendCp1252(const char* text, size_t n, std::string& out, Stop* stop) {
    for (size_t at = 0; at < n;) {
        size_t length = 1;
        const uint32_t cp = DecodeUtf8(text, n, at, &length);
        const int byte = cp == kNotUtf8 ? -1 : ByteOf(cp);
        if (byte < 0) {
            if (stop != nullptr) *stop = Stop{at, length, cp};
            return false;
        }
        out += static_cast<char>(byte);
        at += length;
    }
    return true;
}

namespace {

// Three bytes are enough, as the largest code point in the table is 0x2122.
size_t EncodedLength(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }

}  // namespace

void AppendUtf8(const char* text, size_t n, std::string& out) {
    // text must not point into out, whose buffer may move here.
    out.reserve(out.size() + Utf8Length(text, n));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = CodePointOf(static_cast<unsigned char>(text[i]));
        switch (EncodedLength(cp)) {
            case 1:
                out += static_cast<char>(cp);
                break;
            case 2:
                // Byte 0xE9 becomes C3 A9.
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
                break;
            default:
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
                break;
        }
    }
}

size_t Utf8Length(const char* text, size_t n) {
    size_t length = 0;
    for (size_t i = 0; i < n; ++i) length += EncodedLength(CodePointOf(static_cast<unsigned char>(text[i])));
    return length;
}

}  // namespace cp1252

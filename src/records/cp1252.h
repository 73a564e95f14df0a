// SPDX-License-Identifier: MIT
// Text between UTF-8 and Windows-1252, the code page of the record lines on
// the PC side. A fixed table, the same on every system: the five bytes that
// Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// C1 controls of their own value, as Windows reads them, so every byte a
// scale can send comes out as UTF-8 and goes back as the same byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cp1252 {

// What DecodeUtf8 gives for bytes that are not well-formed UTF-8.
constexpr uint32_t kNotUtf8 = 0xFFFFFFFFu;

// The character whose UTF-8 starts at text[at] (text holds n bytes): its code
// point, and in *length its bytes. Bytes that start no well-formed character
// (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, beyond U+10FFFF) give kNotUtf8 with a length of 1.
uint32_t DecodeUtf8(const char* text, size_t n, size_t at, size_t* length);

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int ByteOf(uint32_t codePoint);

// The code point a Windows-1252 byte stands for.
uint32_t CodePointOf(unsigned char byte);

// Where AppendCp1252 stopped.
struct Stop {
    size_t at = 0;                  // the first byte of the character
    size_t length = 0;              // its bytes
    uint32_t codePoint = kNotUtf8;  // the character; kNotUtf8 for bytes that are no UTF-8
};

// Appends the n bytes of UTF-8 at text to out as Windows-1252. False at the
// first character the code page lacks or the first bytes that are no UTF-8,
// with *stop (when not null) saying where; out then ends with the bytes
// before it.
bool AppendCp1252(const char* text, size_t n, std::string& out, Stop* stop);

// Appends the n bytes of Windows-1252 at text to out as UTF-8.
void AppendUtf8(const char* text, size_t n, std::string& out);

// The bytes AppendUtf8 would append.
size_t Utf8Length(const char* text, size_t n);

}  // namespace cp1252

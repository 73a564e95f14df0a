// SPDX-License-Identifier: MIT
// OEM <-> ANSI text through the system's own conversion, so that fields follow
// the code pages of the Windows installation the library runs on.
#include <windows.h>

#include <cstddef>

#include "platform/platform.h"

namespace {

// The conversion calls take a 32-bit count; longer areas go in pieces.
const size_t kChunk = 0x10000000;

}  // namespace

namespace plat {

void oemToAnsi(const char* src, char* dst, size_t n) {
    while (n > 0) {
        const size_t piece = n < kChunk ? n : kChunk;
        OemToCharBuffA(src, dst, static_cast<DWORD>(piece));
        src += piece;
        dst += piece;
        n -= piece;
    }
}

void ansiToOem(const char* src, char* dst, size_t n) {
    while (n > 0) {
        const size_t piece = n < kChunk ? n : kChunk;
        CharToOemBuffA(src, dst, static_cast<DWORD>(piece));
        src += piece;
        dst += piece;
        n -= piece;
    }
}

}  // namespace plat

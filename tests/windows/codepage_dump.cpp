// SPDX-License-Identifier: MIT
// Prints, for every byte value, what the system's OEM -> ANSI and ANSI -> OEM
// conversions make of it: one line per byte, "xx oo aa" in hexadecimal (byte,
// OemToCharBuffA result, CharToOemBuffA result), after a first line naming the
// active code pages. The POSIX tables are checked against this output.
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("OEMCP %u ACP %u\n", GetOEMCP(), GetACP());
    for (int b = 0; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char toAnsi[1] = {0};
        char toOem[1] = {0};
        OemToCharBuffA(in, toAnsi, 1);
        CharToOemBuffA(in, toOem, 1);
        std::printf("%02x %02x %02x\n", b, static_cast<unsigned char>(toAnsi[0]),
                    static_cast<unsigned char>(toOem[0]));
    }
    return 0;
}

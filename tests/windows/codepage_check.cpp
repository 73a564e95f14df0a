// SPDX-License-Identifier: MIT
// Compares the output of codepage_dump.exe (run under Wine) with the built-in
// code-page tables. Exit 0 when every byte converts alike both ways.
//
//   codepage_check DUMP           check
//   codepage_check DUMP --print   print the two tables, as the POSIX backend
//                                 holds them, from the dump
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Loads a dump of byte conversions into two tables, then either prints them as C arrays or
// converts each byte with the plat functions and reports where the results differ. Both uses need
// a complete dump from code pages 850 and 1252. The exit code is 0 for a match or a print, 1 for
// differences or other code pages, and 2 for wrong usage or a dump that cannot be opened or is
// incomplete.
void printTable(const char* name, const unsigned (&t)[256]) {
    std::printf("const unsigned char %s[256] = {\n", name);
    for (int row = 0; row < 16; ++row) {
        std::printf("    /* %Xx */", row);
        for (int col = 0; col < 16; ++col) std::printf(" 0x%02X,", t[row * 16 + col]);
        std::printf("\n");
    }
    std::printf("};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: codepage_check DUMP [--print]\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "r");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    unsigned oemcp = 0, acp = 0;
    if (std::fscanf(f, " OEMCP %u ACP %u", &oemcp, &acp) != 2) {
        std::fprintf(stderr, "%s: no code page line\n", argv[1]);
        return 2;
    }
    if (oemcp != 850 || acp != 1252) {
        std::fprintf(stderr, "the dump was made with OEM %u / ANSI %u, not 850 / 1252\n", oemcp, acp);
        return 1;
    }
    unsigned toAnsi[256] = {}, toOem[256] = {};
    bool seen[256] = {};
    unsigned b, a, o;
    // Stops at the end of the file, at a malformed line or at a value above 255, which as an index
    // would run past the arrays. None of these is reported here; the check of seen below finds the
    // bytes left out. If a byte is repeated, its last line counts.
    while (std::fscanf(f, " %x %x %x", &b, &a, &o) == 3) {
        if (b > 255 || a > 255 || o > 255) break;
        toAnsi[b] = a;
        toOem[b] = o;
        seen[b] = true;
    }
    std::fclose(f);
    // Without this check a missing byte would look like one that converts to 0.
    for (int i = 0; i < 256; ++i) {
        if (!seen[i]) {
            std::fprintf(stderr, "%s: byte %02x is missing\n", argv[1], i);
            return 2;
        }
    }
    if (argc > 2 && std::strcmp(argv[2], "--print") == 0) {
        printTable("kOemToAnsi", toAnsi);
        std::printf("\n");
        printTable("kAnsiToOem", toOem);
        return 0;
    }

    int differences = 0;
    for (int i = 0; i < 256; ++i) {
        const char in = static_cast<char>(i);
        // Two separate results of one byte each, not a terminated string.
        char ours[2];
        plat::oemToAnsi(&in, &ours[0], 1);
        plat::ansiToOem(&in, &ours[1], 1);
        // Where char is signed, 0xE9 widened directly would become 0xFFFFFFE9 and differ from the
        // dump's 0xE9, hence the step through unsigned char.
        const unsigned ourAnsi = static_cast<unsigned char>(ours[0]), ourOem = static_cast<unsigned char>(ours[1]);
        if (ourAnsi != toAnsi[i]) {
            std::printf("OEM %02x: Windows gives ANSI %02x, the table %02x\n", i, toAnsi[i], ourAnsi);
            ++differences;
        }
        if (ourOem != toOem[i]) {
            std::printf("ANSI %02x: Windows gives OEM %02x, the table %02x\n", i, toOem[i], ourOem);
            ++differences;
        }
    }
    // 512 is 256 bytes converted in two directions.
    std::printf("%d differences in 512 conversions\n", differences);
    return differences == 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// The built-in OEM 850 <-> ANSI 1252 conversion of the POSIX build. The full
// table is checked against the Windows calls themselves by the Wine test; here
// the properties a text field relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform.h"

namespace {

unsigned char toAnsi(int oem) {
    char in = static_cast<char>(oem), out = 0;
    plat::oemToAnsi(&in, &out, 1);
    return static_cast<unsigned char>(out);
}

unsigned char toOem(int ansi) {
    char in = static_cast<char>(ansi), out = 0;
    plat::ansiToOem(&in, &out, 1);
    return static_cast<unsigned char>(out);
}

// Characters of one page that the other lacks: in 850 the box drawing and
// block characters, the dotless i, the double low line and the black square;
// in 1252 the row 0x80 to 0x9F (typographic marks, euro, letters with caron,
// unassigned bytes) except the florin sign, which 850 has.
std::set<int> oemOnly() {
    std::set<int> s;
    for (int b : {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
                  0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xD5, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xF2, 0xFE})
        s.insert(b);
    return s;
}

std::set<int> ansiOnly() {
    std::set<int> s;
    for (int b = 0x80; b <= 0x9F; ++b)
        if (b != 0x83) s.insert(b);
    return s;
}

TEST(CodePage, SharedCharactersGoThereAndBackExactly) {
    const std::set<int> oemMissing = oemOnly(), ansiMissing = ansiOnly();
    std::set<int> ansiImages;
    for (int b = 0; b < 256; ++b) {
        if (oemMissing.count(b)) {
            EXPECT_NE(toOem(toAnsi(b)), b) << "OEM " << b << " has no ANSI counterpart";
            continue;
        }
        EXPECT_EQ(toOem(toAnsi(b)), b) << "OEM " << b;
        EXPECT_EQ(ansiMissing.count(toAnsi(b)), 0u) << "OEM " << b;
        ansiImages.insert(toAnsi(b));
    }
    for (int a = 0; a < 256; ++a) {
        if (ansiMissing.count(a)) continue;
        EXPECT_EQ(toAnsi(toOem(a)), a) << "ANSI " << a;
    }
    // The shared characters are a one-to-one match: 225 on either side.
    EXPECT_EQ(ansiImages.size(), 256u - oemMissing.size());
    EXPECT_EQ(oemMissing.size(), ansiMissing.size());
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        int oem, ansi;
    };
    const Case shared[] = {{'A', 'A'}, {0x00, 0x00}, {0x0D, 0x0D}, {0x7F, 0x7F}, {0x80, 0xC7}, {0x81, 0xFC},
                           {0x82, 0xE9}, {0x9C, 0xA3}, {0x9F, 0x83}, {0xA4, 0xF1}, {0xE1, 0xDF}, {0xFF, 0xA0}};
    for (const Case& c : shared) {
        EXPECT_EQ(toAnsi(c.oem), c.ansi) << c.oem;
        EXPECT_EQ(toOem(c.ansi), c.oem) << c.ansi;
    }
    // Best fits where a page lacks the character.
    const Case oemToAnsi[] = {{0xC4, '-'}, {0xDA, '+'}, {0xB3, 0xA6}, {0xD5, 'i'}, {0xDC, '_'}, {0xF2, '='}};
    for (const Case& c : oemToAnsi) EXPECT_EQ(toAnsi(c.oem), c.ansi) << c.oem;
    const Case ansiToOem[] = {{'?', 0x80}, {'"', 0x93}, {'-', 0x96}, {'S', 0x8A}, {0x07, 0x95}, {'?', 0x81}};
    for (const Case& c : ansiToOem) EXPECT_EQ(toOem(c.ansi), c.oem) << c.ansi;
}

TEST(CodePage, ConvertsInPlaceAndOnlyTheCountGiven) {
    char text[] = "Cr\x82me br\x81l\x82\x65#";
    plat::oemToAnsi(text, text, 12);
    EXPECT_EQ(std::string(text), "Cr\xE9me br\xFCl\xE9\x65#");
}

}  // namespace

// SPDX-License-Identifier: MIT
// UTF-8 <-> Windows-1252, the text of the record lines: the table against the
// C library's own converter, every byte there and back, and what a write
// refuses.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "records/cp1252.h"

namespace {

// Checks the conversion between Windows-1252 bytes and UTF-8 in both directions. The first test
// sends each of the 256 byte values through AppendUtf8, compares the text with what iconv makes of
// the same byte, and brings it back with AppendCp1252. The second feeds AppendCp1252 good and bad
// UTF-8 and checks where it stops and what it reports in Stop. Both functions append to the string
// they are given, so each check starts with an empty one.
std::string Utf8(const std::string& cp1252Text) {
    std::string out;
    cp1252::AppendUtf8(cp1252Text.data(), cp1252Text.size(), out);
    return out;
}

// The C library's reading of one Windows-1252 byte, or "" where it has none.
std::string IconvUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    // A missing converter gets a text of its own, because an empty result would look like an
    // unassigned byte.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no converter)";
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // iconv moves outp past what it wrote, so the two pointers enclose the character.
    return done == static_cast<size_t>(-1) ? std::string() : std::string(out, outp);
}

TEST(Cp1252, EveryByteReadsAsTheCLibraryReadsItAndGoesBackAsItself) {
    // The bytes Windows-1252 leaves unassigned, which Windows reads as the C1
    // controls of their own value.
    const std::string unassigned = "\x81\x8D\x8F\x90\x9D";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Built with a count, so that byte 0 is a string of one character and not an empty one.
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Utf8(byte);
        if (unassigned.find(static_cast<char>(b)) != std::string::npos) {
            EXPECT_EQ(cp1252::CodePointOf(static_cast<unsigned char>(b)), static_cast<uint32_t>(b));
            EXPECT_EQ(IconvUtf8(static_cast<unsigned char>(b)), "") << "the C library has a character for it";
        } else {
            EXPECT_EQ(utf8, IconvUtf8(static_cast<unsigned char>(b)));
        }
        EXPECT_EQ(cp1252::Utf8Length(byte.data(), 1), utf8.size());
        std::string back;
        ASSERT_TRUE(cp1252::AppendCp1252(utf8.data(), utf8.size(), back, nullptr));
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp1252, WriteTextConvertsOrStopsAtTheFirstCharacterItCannot) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp1252;  // what converts before the stop
        bool converts;
        // Both count bytes of the UTF-8 input. "PLU " takes 4, so the L with stroke stops at 4
        // with length 2, and its bytes C5 81 give 0x141. Malformed input is reported with length
        // 1, even where more bytes of the sequence are present.
        size_t at, length;   // the stop
        uint32_t codePoint;
    } cases[] = {
        {"accents", "CAF\xC3\x89 CR\xC3\x88ME", "CAF\xC9 CR\xC8ME", true, 0, 0, 0},
        {"the row 0x80-0x9F", "\xE2\x82\xAC \xC5\xA0 \xC5\xB8 \xE2\x80\x9C\xE2\x84\xA2", "\x80 \x8A \x9F \x93\x99",
         true, 0, 0, 0},
        {"an unassigned byte's control", "a\xC2\x81z", "a\x81z", true, 0, 0, 0},
        {"a C1 control that has no byte", "ab\xC2\x80", "ab", false, 2, 2, 0x80},
        {"L with stroke", "PLU \xC5\x81" "ODZ", "PLU ", false, 4, 2, 0x141},
        {"CJK", "\xE4\xB8\xAD", "", false, 0, 3, 0x4E2D},
        {"beyond the basic plane", "x\xF0\x9F\x98\x80", "x", false, 1, 4, 0x1F600},
        {"a Windows-1252 byte given as UTF-8", "CAF\xC9", "CAF", false, 3, 1, cp1252::kNotUtf8},
        {"a stray continuation byte", "\x80", "", false, 0, 1, cp1252::kNotUtf8},
        {"cut short at the end", "ab\xC3", "ab", false, 2, 1, cp1252::kNotUtf8},
        {"cut short before ASCII", "\xE2\x82x", "", false, 0, 1, cp1252::kNotUtf8},
        {"overlong", "\xC0\xAF", "", false, 0, 1, cp1252::kNotUtf8},
        {"overlong of three", "\xE0\x80\xAF", "", false, 0, 1, cp1252::kNotUtf8},
        {"a surrogate", "\xED\xA0\x80", "", false, 0, 1, cp1252::kNotUtf8},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "", false, 0, 1, cp1252::kNotUtf8},
        {"no lead byte has it", "\xFF", "", false, 0, 1, cp1252::kNotUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        cp1252::Stop stop;
        EXPECT_EQ(cp1252::AppendCp1252(c.utf8.data(), c.utf8.size(), out, &stop), c.converts);
        // Checked for failures as well: what was converted before the stop stays in the output.
        EXPECT_EQ(out, c.cp1252);
        if (c.converts) continue;
        EXPECT_EQ(stop.at, c.at);
        EXPECT_EQ(stop.length, c.length);
        EXPECT_EQ(stop.codePoint, c.codePoint);
    }
}

}  // namespace

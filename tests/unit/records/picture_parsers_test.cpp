// SPDX-License-Identifier: MIT
// The bitmap and label parsers judge bytes in memory as they judge a file of
// the same bytes: the same verdict or code, and the same bytes taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/bitmap_file.h"
#include "records/label_file.h"
#include "support/picture_files.h"
#include "support/scratch_dir.h"
#include "vanddll.h"

namespace {

using testfiles::At;
using testfiles::Bytes;
using testfiles::Cut;
using testfiles::Grown;
using testfiles::LabelFile;
using testfiles::Patched;
using testfiles::PictureBitmap;

// Room past what a parser may write, so that a write beyond shows.
constexpr size_t kSlack = 64;
constexpr uint8_t kUntouched = 0x5C;

// Must stay above the case tables: they are built from it when the program starts, and objects in
// one source file are initialised in the order they are defined. Its headers take bytes 0 to 53,
// the palette 54 to 61, and the rows start at 62.
const Bytes kLogo = PictureBitmap(48, 0x33);
const Bytes kLabel = LabelFile(70);

// The logo with its pixel rows moved to offset: its palette (black, white)
// kept as far as there is room for it, and a gap behind filled in.
Bytes RowsAt(uint32_t offset) {
    // An offset of 54 cuts the palette off and puts the rows straight behind the headers. An
    // offset of 300 keeps all 62 bytes and leaves 238 filler bytes of 0x11 before the rows. The
    // pixel offset field at byte 10 is then set to match.
    Bytes b(kLogo.begin(), kLogo.begin() + (offset < 62 ? offset : 62));
    b.resize(offset, 0x11);
    b.insert(b.end(), kLogo.begin() + 62, kLogo.end());
    return Patched(b, 10, offset, 4);
}

struct BitmapCase {
    const char* name;
    // The height the caller asks for, not the one in the file; the same logo fits at 48 and is
    // refused at 256.
    int rows;
    Bytes bytes;
    BitmapVerdict expected;
};

// Most refusals change one thing in a good logo, so the verdict can be traced to it. An offset at
// or past the end of the bytes is BadPixelOffset, while rows that start but do not finish are
// Truncated. The huge offset 0xFFFFFFF0 would wrap round to a small number if a length were added
// to it in 32 bits.
const BitmapCase kBitmaps[] = {
    {"empty", 48, {}, BitmapVerdict::NotBitmap},
    {"one_byte_b", 48, {'B'}, BitmapVerdict::NotBitmap},
    {"signature_mb", 48, At(At(kLogo, 0, 'M'), 1, 'B'), BitmapVerdict::NotBitmap},
    {"cut_in_its_headers", 48, Cut(kLogo, 40), BitmapVerdict::ShortHeader},
    {"cut_a_byte_before_its_palette", 48, Cut(kLogo, 53), BitmapVerdict::ShortHeader},
    {"information_header_39", 48, Patched(kLogo, 14, 39, 4), BitmapVerdict::BadInfoHeader},
    {"compressed", 48, Patched(kLogo, 30, 1, 4), BitmapVerdict::BadInfoHeader},
    {"width_200", 48, Patched(kLogo, 18, 200, 4), BitmapVerdict::OtherWidth},
    {"width_184", 48, Patched(kLogo, 18, 184, 4), BitmapVerdict::OtherWidth},
    {"two_planes", 48, Patched(kLogo, 26, 2, 2), BitmapVerdict::OtherDepth},
    {"8_bits_per_pixel", 48, Patched(kLogo, 28, 8, 2), BitmapVerdict::OtherDepth},
    {"47_rows", 48, PictureBitmap(47, 0x33), BitmapVerdict::OtherHeight},
    {"49_rows", 48, PictureBitmap(49, 0x33), BitmapVerdict::OtherHeight},
    {"top_row_first", 48, Patched(kLogo, 22, static_cast<uint32_t>(-48), 4), BitmapVerdict::OtherHeight},
    {"format_given_a_logo", 256, kLogo, BitmapVerdict::OtherHeight},
    {"pixel_offset_past_the_end", 48, Patched(kLogo, 10, 5000, 4), BitmapVerdict::BadPixelOffset},
    {"pixel_offset_at_the_end", 48, Patched(kLogo, 10, static_cast<uint32_t>(kLogo.size()), 4),
     BitmapVerdict::BadPixelOffset},
    {"pixel_offset_in_the_headers", 48, Patched(kLogo, 10, 20, 4), BitmapVerdict::BadPixelOffset},
    {"pixel_offset_huge", 48, Patched(kLogo, 10, 0xFFFFFFF0u, 4), BitmapVerdict::BadPixelOffset},
    {"headers_alone", 48, Cut(kLogo, 62), BitmapVerdict::BadPixelOffset},
    {"last_row_cut", 48, Cut(kLogo, kLogo.size() - 10), BitmapVerdict::Truncated},
    {"logo", 48, kLogo, BitmapVerdict::Fit},
    {"logo_with_bytes_after_its_rows", 48, Grown(kLogo, 2), BitmapVerdict::Fit},
    {"rows_right_behind_the_headers", 48, RowsAt(54), BitmapVerdict::Fit},
    {"rows_past_a_gap", 48, RowsAt(300), BitmapVerdict::Fit},
    {"format", 256, PictureBitmap(256, 0x5A), BitmapVerdict::Fit},
};

// The case's bytes as the file "given" in a directory of the test's own.
class GivenFile {
public:
    explicit GivenFile(const Bytes& bytes) {
        // A constructor cannot use ASSERT, so the outcome is kept for the test to check through
        // ok(). The file is not written when the directory could not be entered.
        ok_ = dir_.Enter("vanddll-parsers") && testfiles::WriteFile("given", bytes);
    }
    bool ok() const { return ok_; }

private:
    // A member, so that the directory lasts as long as the GivenFile; a test must keep that object
    // alive until it has loaded "given".
    ScratchDir dir_;
    bool ok_ = false;
};

struct LabelCase {
    const char* name;
    Bytes bytes;
    int32_t expected;
};

// The length is in the first two bytes, high byte first: 07 D0 is 2000. Lengths 28 and 1025 are
// refused, 29 and 1024 accepted. 01 FF would be 511, inside that range, yet it is expected as too
// short. Request counts up to 10 pass, while 0 and 11 give another code than a malformed label
// does.
const LabelCase kLabels[] = {
    {"empty", {}, VANDDLL_E_LABEL_SHORT},
    {"one_byte", {0x00}, VANDDLL_E_LABEL_SHORT},
    {"length_20", LabelFile(20), VANDDLL_E_LABEL_SHORT},
    {"length_28", LabelFile(28), VANDDLL_E_LABEL_SHORT},
    {"length_01ff", At(At(kLabel, 0, 0x01), 1, 0xFF), VANDDLL_E_LABEL_SHORT},
    {"length_1025", LabelFile(1025), VANDDLL_E_LABEL_LONG},
    {"length_2000", At(At(kLabel, 0, 0x07), 1, 0xD0), VANDDLL_E_LABEL_LONG},
    {"ends_within_its_count", Cut(kLabel, 3), VANDDLL_E_LABEL_FORMAT},
    {"count_00ff", LabelFile(70, 0x00FF), VANDDLL_E_LABEL_FORMAT},
    {"count_01ff", LabelFile(70, 0x01FF), VANDDLL_E_LABEL_FORMAT},
    {"ends_at_20", Cut(kLabel, 20), VANDDLL_E_LABEL_FORMAT},
    {"mark_25", At(kLabel, 25, 0xFF), VANDDLL_E_LABEL_FORMAT},
    {"mark_27", At(kLabel, 27, 0xFF), VANDDLL_E_LABEL_FORMAT},
    {"count_0", LabelFile(70, 0), VANDDLL_E_OTHER_REQUEST},
    {"count_11", LabelFile(70, 11), VANDDLL_E_OTHER_REQUEST},
    {"shorter_than_its_length", Cut(kLabel, 50), VANDDLL_E_LABEL_FORMAT},
    {"length_29", LabelFile(29), VANDDLL_OK},
    {"of_32_bytes", LabelFile(32), VANDDLL_OK},
    {"longer_than_its_length", Grown(kLabel, 30), VANDDLL_OK},
    {"count_10", LabelFile(70, 10), VANDDLL_OK},
    {"of_1024_bytes", LabelFile(1024, 10, 0x7C), VANDDLL_OK},
};

// GoogleTest finds this overload by the type of the parameter and prints the case name in a
// failure; without it the output would be a dump of the struct's bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class BitmapBytes : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapBytes, InMemoryAsInAFile) {
    const BitmapCase& c = GetParam();
    GivenFile file(c.bytes);
    ASSERT_TRUE(file.ok());
    // Exactly what a fitting picture fills. The slack behind it is part of each comparison, so a
    // write past the last row makes the test fail.
    const size_t room = static_cast<size_t>(kPictureRowBytes * c.rows);
    Bytes fromFile(room + kSlack, kUntouched);
    Bytes fromMemory(room + kSlack, kUntouched);

    EXPECT_EQ(LoadPictureBitmap("given", c.rows, fromFile.data()), c.expected);
    EXPECT_EQ(ParsePictureBitmap(c.bytes.data(), c.bytes.size(), c.rows, fromMemory.data()), c.expected);
    // Compared for refusals too: whatever a parser leaves in the buffer on a bad picture, both
    // ways must leave the same.
    EXPECT_EQ(fromMemory, fromFile);
    if (c.expected != BitmapVerdict::Fit) return;
    // The rows from the pixel offset on, complemented; nothing past them.
    const size_t offset = c.bytes[10] | c.bytes[11] << 8;
    // Two bytes of the offset field are enough, as the fitting cases stay at 300 or below: 2C 01
    // reads 0x2C + 256 = 300.
    Bytes rows(c.bytes.begin() + static_cast<long>(offset), c.bytes.begin() + static_cast<long>(offset + room));
    // With black as value 0 the bits turn over, since a set bit means black in the output: a pixel
    // byte 0x33 becomes 0xCC.
    for (uint8_t& b : rows) b = static_cast<uint8_t>(~b);
    rows.resize(room + kSlack, kUntouched);
    EXPECT_EQ(fromMemory, rows);
}

// The case name becomes part of the test name, so names must be unique in their table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapBytes, ::testing::ValuesIn(kBitmaps),
                         [](const ::testing::TestParamInfo<BitmapCase>& i) { return std::string(i.param.name); });

class LabelBytes : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelBytes, InMemoryAsInAFile) {
    const LabelCase& c = GetParam();
    GivenFile file(c.bytes);
    ASSERT_TRUE(file.ok());
    Bytes fromFile(kMaxLabelBytes + kSlack, kUntouched);
    Bytes fromMemory(kMaxLabelBytes + kSlack, kUntouched);
    // Starting at -1 shows that the length is written in each case, refusals included, where it
    // must become 0.
    int fileLength = -1;
    int memoryLength = -1;

    EXPECT_EQ(LoadLabelFile("given", fromFile.data(), &fileLength), c.expected);
    EXPECT_EQ(ParseLabelBytes(c.bytes.data(), c.bytes.size(), fromMemory.data(), &memoryLength), c.expected);
    EXPECT_EQ(memoryLength, fileLength);
    EXPECT_EQ(fromMemory, fromFile);
    if (c.expected != VANDDLL_OK) {
        EXPECT_EQ(memoryLength, 0);
        return;
    }
    // The length the label's first two bytes give, and its bytes up to there.
    const int length = c.bytes[0] * 256 + c.bytes[1];
    EXPECT_EQ(memoryLength, length);
    // Bytes beyond the stated length are not taken: the 70-byte label with 30 more behind it gives
    // back 70, and the rest of the buffer keeps its fill.
    Bytes label(c.bytes.begin(), c.bytes.begin() + length);
    label.resize(kMaxLabelBytes + kSlack, kUntouched);
    EXPECT_EQ(fromMemory, label);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelBytes, ::testing::ValuesIn(kLabels),
                         [](const ::testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ palettes

// What the records become of the file's pixel bytes.
enum class Ink {
    Complemented,  // value 0 black, 1 white
    AsStored,      // value 0 white, 1 black
    AllBlack,      // both values black: every bit set
    AllWhite,      // both values white: no bit set
};

// The logo with palette entries first and second (0xRRGGBB) and the count
// of colours used at offset 46.
Bytes WithPalette(uint32_t first, uint32_t second, uint32_t colorsUsed = 0) {
    // Entries are stored low byte first, so 0x000080 becomes 80 00 00 00, blue first as a bitmap
    // palette has it. A colour count of 0 stands for the full palette, here two entries.
    return Patched(Patched(Patched(kLogo, 54, first, 4), 58, second, 4), 46, colorsUsed, 4);
}

// The logo behind an information header of 108 bytes, the palette after it.
Bytes BehindALongerInfoHeader(uint32_t first, uint32_t second) {
    Bytes b(kLogo.begin(), kLogo.begin() + 54);
    // The longer header ends at 14 + 108 = 122, the palette takes 122 to 129 and the rows start at
    // 130. Bytes 54 to 61 are zero here, so a parser that looked for the palette at the usual
    // place would find black twice and set every bit.
    b.resize(14 + 108, 0);
    b.resize(b.size() + 8);
    testfiles::PutLe(b, 122, first, 4);
    testfiles::PutLe(b, 126, second, 4);
    b.insert(b.end(), kLogo.begin() + 62, kLogo.end());
    return Patched(Patched(b, 14, 108, 4), 10, 130, 4);
}

struct PaletteCase {
    const char* name;
    Bytes bytes;
    Ink ink;
};

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The grey pairs fix the border: 127 counts as black, 128 as white. Blue and green show that the
// channels are weighted, as a plain average is 85 for both and would make both black. In the last
// two WithPalette rows one colour is listed, so the second entry must be ignored.
const PaletteCase kPalettes[] = {
    {"black_then_white", WithPalette(kBlack, kWhite), Ink::Complemented},
    {"white_then_black", WithPalette(kWhite, kBlack), Ink::AsStored},
    {"navy_then_yellow", WithPalette(0x000080, 0xFFFF00), Ink::Complemented},
    {"yellow_then_dark_red", WithPalette(0xFFFF00, 0x800000), Ink::AsStored},
    {"pure_blue_then_pure_green", WithPalette(0x0000FF, 0x00FF00), Ink::Complemented},
    {"grey_127_then_grey_128", WithPalette(0x7F7F7F, 0x808080), Ink::Complemented},
    {"grey_128_then_grey_127", WithPalette(0x808080, 0x7F7F7F), Ink::AsStored},
    {"black_twice", WithPalette(kBlack, 0x101010), Ink::AllBlack},
    {"white_twice", WithPalette(kWhite, 0xF0F0F0), Ink::AllWhite},
    {"white_then_black_of_256_colours", WithPalette(kWhite, kBlack, 256), Ink::AsStored},
    // One colour listed: the value it lacks stays white.
    {"only_white_listed", WithPalette(kWhite, kBlack, 1), Ink::AllWhite},
    {"only_black_listed", WithPalette(kBlack, kBlack, 1), Ink::Complemented},
    {"white_then_black_behind_a_longer_header", BehindALongerInfoHeader(kWhite, kBlack), Ink::AsStored},
    {"black_then_white_behind_a_longer_header", BehindALongerInfoHeader(kBlack, kWhite), Ink::Complemented},
    // No room for a palette before the rows: black then white.
    {"no_palette", RowsAt(54), Ink::Complemented},
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class Palettes : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(Palettes, SayWhichPixelsAreBlack) {
    const PaletteCase& c = GetParam();
    GivenFile file(c.bytes);
    ASSERT_TRUE(file.ok());
    // No slack here, since writes past the rows are covered by BitmapBytes; this test looks at the
    // pixel values alone.
    const size_t room = static_cast<size_t>(kPictureRowBytes * kLogoRows);
    Bytes fromFile(room, kUntouched);
    Bytes fromMemory(room, kUntouched);
    ASSERT_EQ(LoadPictureBitmap("given", kLogoRows, fromFile.data()), BitmapVerdict::Fit);
    ASSERT_EQ(ParsePictureBitmap(c.bytes.data(), c.bytes.size(), kLogoRows, fromMemory.data()), BitmapVerdict::Fit);
    EXPECT_EQ(fromMemory, fromFile);

    const size_t offset = c.bytes[10] | c.bytes[11] << 8;
    Bytes rows(c.bytes.begin() + static_cast<long>(offset), c.bytes.begin() + static_cast<long>(offset + room));
    // Turns the file's own pixel bytes into the expected record. In the two single-colour cases
    // the pixel pattern no longer matters, as both values give the same ink.
    for (uint8_t& b : rows) {
        switch (c.ink) {
            case Ink::Complemented: b = static_cast<uint8_t>(~b); break;
            case Ink::AsStored: break;
            case Ink::AllBlack: b = 0xFF; break;
            case Ink::AllWhite: b = 0x00; break;
        }
    }
    EXPECT_EQ(fromMemory, rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, Palettes, ::testing::ValuesIn(kPalettes),
                         [](const ::testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });

// No buffer at all is an empty file, whatever size is given with it.
TEST(NoBytes, AreAnEmptyFile) {
    // Large enough for either parser, as both are given the same buffer.
    uint8_t out[kPictureRowBytes * kLogoRows + kMaxLabelBytes];
    std::memset(out, kUntouched, sizeof out);
    // The second size claims bytes that a null pointer does not have; the parser must look at the
    // pointer before it trusts the size.
    for (size_t size : {size_t(0), sizeof out}) {
        EXPECT_EQ(ParsePictureBitmap(nullptr, size, kLogoRows, out), BitmapVerdict::NotBitmap) << size;
        int length = -1;
        EXPECT_EQ(ParseLabelBytes(nullptr, size, out, &length), VANDDLL_E_LABEL_SHORT) << size;
        EXPECT_EQ(length, 0) << size;
    }
    // Checked once after all four calls, so a write by either parser at either size would show.
    EXPECT_EQ(Bytes(out, out + sizeof out), Bytes(sizeof out, kUntouched));
}

}  // namespace

// SPDX-License-Identifier: MIT
// Seed data: text lines of the library's format parsed into records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sim_test_util.h"
#include "vandsim/engine.h"
#include "vandsim/seed.h"

namespace {

using simtest::bytesOf;
using vandsim::Bytes;
using vandsim::SeedRecord;

// The CR LF belongs to the test data: the parser has to accept a line with its ending still
// attached, and the folder tests append further lines directly after it.
const char kPluLine[] = "S 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1\r\n";

// Builds the 32 bytes expected for the APPLES lines: 24 of text, 7 fixed ones and the flag byte,
// which is the only part that varies between the callers.
Bytes applesRecord(uint8_t flags) {
    Bytes data = {'A', 'P', 'P', 'L', 'E', 'S'};
    data.resize(24, ' ');  // the line's blanks are stored as blanks
    const Bytes rest = bytesOf("00 12 50 85 00 01 99");
    data.insert(data.end(), rest.begin(), rest.end());
    data.push_back(flags);
    return data;
}

TEST(VandsimSeed, ParsesAPluLine) {
    SeedRecord rec;
    std::string error;
    ASSERT_TRUE(vandsim::parseSeedLine(1, kPluLine, rec, error)) << error;
    EXPECT_EQ(rec.scale, 3u);
    EXPECT_EQ(rec.record, 1234u);
    // This form of the line carries no selector, so the parser must report 0.
    EXPECT_EQ(rec.selector, 0u);
    EXPECT_EQ(rec.data, applesRecord(0x9B));

    // The selector form: '9' and the selector, then the flag byte as one character.
    ASSERT_TRUE(vandsim::parseSeedLine(1, "S 03 001234 9 2 APPLES                   001250 05 00000199 2 0 3 0",
                                       rec, error))
        << error;
    EXPECT_EQ(rec.selector, 2u);
    // The record differs from the first one only in its last byte; the 2 after the '9' goes to the
    // selector and not into the data.
    EXPECT_EQ(rec.data, applesRecord(0x03));
}

TEST(VandsimSeed, ParsesHexLayouts) {
    SeedRecord rec;
    std::string error;
    // 36 bytes of configuration, in upper- and lower-case digits alike.
    Bytes bytes;
    std::string hex;
    for (int i = 0; i < 36; ++i) {
        // The cast wraps at 256, so the values spread over the byte range: i = 7 gives 270, stored
        // as 14.
        bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
        char pair[3];
        std::snprintf(pair, sizeof pair, i % 2 ? "%02x" : "%02X", bytes.back());
        hex += pair;
    }
    ASSERT_TRUE(vandsim::parseSeedLine(3, "T 07 0000 " + hex, rec, error)) << error;
    EXPECT_EQ(rec.scale, 7u);
    EXPECT_EQ(rec.data, bytes);

    // Two fields joined without a blank, and a bit field on the same byte.
    ASSERT_TRUE(vandsim::parseSeedLine(4, "T 12 0015 00253C 1", rec, error)) << error;
    EXPECT_EQ(rec.record, 15u);
    // The digits 00253C give 00 25 and 3C, and the final 1 sets the top bit of the 0x25 byte: 0x25
    // + 0x80 = 0xA5. The same rec held 36 bytes before, so a parse must replace old data, not
    // append to it.
    EXPECT_EQ(rec.data, bytesOf("a5 3c"));
}

TEST(VandsimSeed, PadsATextFieldThatEndsTheLine) {
    SeedRecord rec;
    std::string error;
    ASSERT_TRUE(vandsim::parseSeedLine(45, "S 01 00 SIM 1.0", rec, error)) << error;
    Bytes expected = {'S', 'I', 'M', ' ', '1', '.', '0'};
    // The seven characters given are padded with blanks to the 16 of the text field; the remaining
    // 8 bytes of the record lie outside the text and stay zero.
    expected.resize(16, ' ');
    expected.resize(24, 0);
    EXPECT_EQ(rec.data, expected);
}

TEST(VandsimSeed, RefusesLinesThatDoNotFitTheLayout) {
    struct Case {
        unsigned file;
        const char* line;
    };
    const Case cases[] = {
        {1, "X 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1"},
        {1, "S 3 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1"},
        {1, "S 03 001234 2 1 APPLES                   001250 05 00000199 2 1 1 1"},  // bit field of 2
        {1, "S 03 001234 1 1 APPLES                   0012G0 05 00000199 2 1 1 1"},  // not hex
        {1, "S 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1"},    // field missing
        {1, "S 03 001234 1 1 APPLES"},                                              // cut in the text
        {1, "S 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1 x"},
        {3, "S 03 0000 0102"},
        {1, "S 03 999999 1 1 APPLES                   001250 05 00000199 2 1 1 1"},
        {38, "S 03 0 anything"},  // raw picture rows have no text form
        {99, "S 03 0000 00"},
    };
    for (const Case& c : cases) {
        SeedRecord rec;
        std::string error;
        // The record and error are new for each case, so a message from an earlier line cannot
        // satisfy the check that a refusal explains itself.
        EXPECT_FALSE(vandsim::parseSeedLine(c.file, c.line, rec, error)) << c.line;
        EXPECT_FALSE(error.empty()) << c.line;
    }
}

class VandsimSeedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "sim_seed_" + std::to_string(getpid());
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a test that writes another file name must add
        // it to this list. Otherwise the directory stays and the next SetUp in the same process
        // fails at mkdir.
        for (const char* name : {"/1.txt", "/45.txt", "/notes.md"}) std::remove((dir + name).c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps CR LF exactly as given. The temporary stream closes at the end of the
        // statement, so the text is in the file before the directory is loaded.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string dir;
};

TEST_F(VandsimSeedFolder, SeedsTheScaleALineNamesOrEveryScale) {
    write("1.txt", std::string("# PLUs\r\n") + kPluLine + "\r\n" +
                       "S 06 000007 1 1 APPLES                   001250 05 00000199 2 1 1 1\r\n");
    write("45.txt", "S 01 00 SIM 1.00\n");
    write("notes.md", "not seed data\n");
    vandsim::Engine engine({3, 4});
    std::string error;
    unsigned loaded = 0;
    ASSERT_TRUE(vandsim::loadSeedDirectory(engine, dir, error, &loaded)) << error;
    // Two lines of 1.txt and one of 45.txt count. The comment line, the blank line and notes.md do
    // not, and a line stored on both scales counts once.
    EXPECT_EQ(loaded, 3u);
    EXPECT_EQ(engine.record(3, 1, 1234), applesRecord(0x9B));
    EXPECT_EQ(engine.record(4, 1, 1234), Bytes(32, 0));  // the line names scale 3
    EXPECT_EQ(engine.record(3, 1, 7), applesRecord(0x9B));  // scale 6 is not simulated
    EXPECT_EQ(engine.record(4, 1, 7), applesRecord(0x9B));
    // The line names scale 1, which this engine does not have, so it reaches scale 4 as well.
    EXPECT_EQ(engine.record(4, 45, 0)[0], 'S');
}

TEST_F(VandsimSeedFolder, NamesTheFileAndLineOfAnError) {
    // The first line is valid and brings its own line ending, so the line cut short in its text is
    // number 2, and the error must point there.
    write("1.txt", std::string(kPluLine) + "S 03 000002 1 1 PEARS\r\n");
    vandsim::Engine engine({3});
    std::string error;
    EXPECT_FALSE(vandsim::loadSeedDirectory(engine, dir, error));
    EXPECT_NE(error.find("1.txt:2:"), std::string::npos) << error;
}

}  // namespace

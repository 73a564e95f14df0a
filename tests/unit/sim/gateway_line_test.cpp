// SPDX-License-Identifier: MIT
// Records as the text lines that the gateway box sends, and read back.
#include <gtest/gtest.h>

#include <string>

#include "sim_test_util.h"
#include "vandsim/record_line.h"
#include "vandsim/seed.h"

namespace {

using simtest::bytesOf;
using vandsim::Bytes;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

Bytes counting(size_t n, unsigned step, unsigned start) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step + start);
    return b;
}

TEST(VandsimGatewayLine, WritesTheLibrarysLineFormat) {
    // The flag byte of the PLU record holds 0x9B; with selector 2 it holds 0x03.
    const Bytes plu = bytesOf(
        "41 50 50 4c 45 53 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 12 50 85 00 01 99 9b");
    Bytes pluSub = plu;
    pluSub[31] = 0x03;
    Bytes oem(24, 0);
    oem[0] = 0x81;  // u with diaeresis in code page 850: the scale's byte goes out as it is
    oem[1] = 0x03;  // a control byte in a text field goes out as a blank
    oem[2] = 'X';
    struct Case {
        unsigned file;
        vandsim::LineHeader header;
        Bytes data;
        std::string line;
    };
    const Case cases[] = {
        {1, {'S', 3, 1234, 0}, plu, "S 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1"},
        {1, {'S', 3, 1234, 2}, pluSub, "S 03 001234 9 2 APPLES                   001250 05 00000199 2 0 3 0"},
        {4, {'T', 12, 15, 0}, bytesOf("a5 3c"), "T 12 0015 00253C 1"},
        {51, {'S', 1, 7, 0}, bytesOf("41 42 43 44 45 46 47 48 1f 0c 02 63 00 00 01 00 00 02 64 ff 00 00 00"),
         "S 01 07 ABCDEFGH 31 12 02 99 000001 000002 00 55 00 00 00"},
        {0, {'T', 123, 7, 0}, oem, "T 23 07 \x81 X" + std::string(21, ' ')},
        // Picture rows in hex, their records numbered within blocks of 100.
        {39, {'S', 5, 142, 0}, Bytes(24, 0xF0), "S 05 42 " + repeat("F0", 24)},
        {200, {'T', 0, 0, 0}, Bytes(36, 0x01), "T 00 0000 " + repeat("01", 32)},
    };
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(vandsim::formatGatewayLine(c.file, c.header, c.data, line)) << c.line;
        EXPECT_EQ(line, c.line);
    }
    std::string line;
    EXPECT_FALSE(vandsim::formatGatewayLine(57, {}, Bytes(24, 0), line));
    EXPECT_FALSE(vandsim::formatGatewayLine(99, {}, Bytes(24, 0), line));
}

TEST(VandsimGatewayLine, ALineReadsBackAsItsRecord) {
    struct Case {
        unsigned file;
        vandsim::LineHeader header;
        Bytes data;
    };
    const Case cases[] = {
        {1, {'S', 5, 10, 0}, bytesOf("41 50 50 4c 45 53 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
                                     "00 12 50 85 00 01 99 9b")},
        {30, {'T', 5, 2, 0}, [] {
             // Two bytes that the line carries only in part: bits 6 and 7, and 7 with 0 to 5.
             Bytes b = counting(39, 13, 5);
             b[9] = 0xC0;
             b[25] = 0xBF;
             return b;
         }()},
        {47, {'S', 5, 3, 0}, counting(32, 255, 255)},
    };
    for (const Case& c : cases) {
        std::string line, error;
        ASSERT_TRUE(vandsim::formatGatewayLine(c.file, c.header, c.data, line));
        vandsim::SeedRecord rec;
        ASSERT_TRUE(vandsim::parseGatewayLine(c.file, line, rec, error)) << line << ": " << error;
        EXPECT_EQ(rec.scale, c.header.scale);
        EXPECT_EQ(rec.record, c.header.record);
        const std::vector<bool> covered = vandsim::gatewayLineCoverage(c.file, c.data.size());
        for (size_t i = 0; i < c.data.size(); ++i)
            if (covered[i]) {
                EXPECT_EQ(rec.data[i], c.data[i]) << "file " << c.file << " byte " << i;
            }
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The built-in clearing lines, and picture rows and label records in text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "records/record_layout.h"
#include "records/record_templates.h"
#include "records/record_text.h"
#include "records/translation.h"

namespace {

// The line that the read translation writes for a record of zeros.
std::string ZeroRecordLine(int layout, int file, char mode, int scale, int record) {
    CommandContext cx;
    cx.pLayout = FindRecordLayout(layout);
    cx.nFile = file;
    cx.cMode = mode;
    cx.nScale = scale;
    uint8_t reply[kRxBufferSize] = {'|', '|'};
    reply[6] = static_cast<uint8_t>(record);
    std::vector<char> out(512, '\0');
    const int n = TraduccioBAL2PC(cx, reply, 9 + 40 + 2, out.data());
    return std::string(out.data(), static_cast<size_t>(n));
}

std::string Template(ClearLine which, int32_t mode, int32_t scale) {
    char line[kClearLineRoom];
    CopyClearLine(which, mode, scale, line);
    return line;
}

// Each template is what a read of a record of zeros gives under the layout
// of its file; the PLU delete line is read under the PLU layout.
TEST(ClearLines, AreTheLinesOfRecordsOfZeros) {
    EXPECT_EQ(Template(ClearLine::Totals, 't', 5), ZeroRecordLine(30, 30, 'T', 5, 0));
    EXPECT_EQ(Template(ClearLine::ListZero, 'S', 42), ZeroRecordLine(48, 48, 'S', 42, 0));
    EXPECT_EQ(Template(ClearLine::PluDelete, 'x', 7), ZeroRecordLine(1, 1, 'S', 7, 0));
    std::string ninetyNine = ZeroRecordLine(46, 46, 'T', 99, 0);
    ninetyNine.replace(ninetyNine.size() - 4, 2, "99");
    EXPECT_EQ(Template(ClearLine::ListNinetyNine, 'T', 99), ninetyNine);
}

TEST(ClearLines, PatchedRecordAndSelector) {
    char line[kClearLineRoom];
    CopyClearLine(ClearLine::PluDelete, 'S', 5, line);
    PatchLineNumber(line, kPluRecordAt, kPluRecordWidth, 65535);
    PatchDeleteSelector(line, 3);
    EXPECT_EQ(std::string(line, 16), "S 05 065535 9 3 ");
    PatchDeleteSelector(line, 0);
    EXPECT_EQ(std::string(line, 16), "S 05 065535 0 0 ");
    CopyClearLine(ClearLine::ListZero, 'S', 0, line);
    PatchLineNumber(line, kListRecordAt, kListRecordWidth, 31);
    EXPECT_EQ(std::string(line), "S 00 31 0000 000000000000 00 000000 00 00\r\n");
}

// A Direct line carries the raw bytes behind its header, which grows with
// the record number; nothing is taken from a line of another length.
TEST(RecordText, DirectLineHeaderWidths) {
    const struct {
        int record;
        const char* head;
    } kRows[] = {{5, "S 05 5 "}, {42, "S 05 42 "}, {142, "S 05 142 "}};
    uint8_t row[24];
    for (int i = 0; i < 24; ++i) row[i] = static_cast<uint8_t>(i == 3 ? '\r' : i == 4 ? '\n' : i * 11);
    for (const auto& c : kRows) {
        std::string line = std::string(c.head) + std::string(reinterpret_cast<char*>(row), 24) + "\r\n";
        uint8_t out[24] = {};
        ASSERT_TRUE(RecordBytesFromDirectLine(line.data(), line.size(), c.record, out, 24)) << c.record;
        EXPECT_EQ(std::memcmp(out, row, 24), 0) << c.record;
        EXPECT_FALSE(RecordBytesFromDirectLine(line.data(), line.size() - 1, c.record, out, 24)) << c.record;
        EXPECT_FALSE(RecordBytesFromDirectLine(line.data(), line.size(), c.record * 10, out, 24)) << c.record;
    }
}

TEST(RecordText, GatewayDigitsBothWays) {
    const uint8_t bytes[4] = {0x00, 0x7C, 0xAB, 0xFF};
    char text[2 * 4 + 3];
    RecordBytesAsHexLine(bytes, 4, text);
    EXPECT_EQ(std::string(text), "007CABFF\r\n");

    uint8_t out[4] = {};
    ASSERT_TRUE(RecordBytesFromGatewayLine("S 05 47 007cABff\r\n", out, 4));
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    for (const char* bad : {"S 05 47 007CABF", "S 05 47 007CABFG", "S 05 4", "", "S 05 47 007C AB FF"}) {
        uint8_t untouched[4] = {1, 2, 3, 4};
        EXPECT_FALSE(RecordBytesFromGatewayLine(bad, untouched, 4)) << bad;
        EXPECT_EQ(untouched[0], 1) << bad;
    }
}

}  // namespace

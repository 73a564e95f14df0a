// SPDX-License-Identifier: MIT
// The built-in layouts as the caller meets them: the text line that each
// layout makes of a known record, and the record that the line gives back.
//
// Reply byte o (from offset 9 on) holds base + o, so a hexadecimal field
// shows the offsets it was taken from (base 0xC0: offset 9 reads C9), text
// fields read as characters (base 0x14: offsets 9 to 12 are control bytes
// and read as blanks, then "!\"#$..."), and raw fields carry bytes from 0x89
// on, which the code-page conversion of a text field would change.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "records/record_layout.h"
#include "records/translation.h"

namespace {

constexpr uint16_t kRecord = 37;
constexpr int kScale = 42;

struct LayoutCase {
    int layout;
    int file;
    uint8_t base;
    const char* line;    // without CR LF
    const char* record;  // bytes 7 on in hexadecimal, up to the last that is not 0;
                         // nullptr for layouts that never write
};

// Lines that several layouts share (one layout in several slots).
const char kText24[] = "S 42 37     !\"#$%&'()*+,-./01234";
const char kText24Record[] = "202020202122232425262728292A2B2C2D2E2F3031323334";
const char kText12[] = "S 42 37     !\"#$%&'(";
const char kText12Record[] = "202020202122232425262728";
const char kHex33[] = "S 42 0037 C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9";
const char kHex33Record[] = "C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9";
const char kHex36[] = "S 42 0037 C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBEC";
const char kHex36Record[] = "C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBEC";
const char kCounters[] = "S 42 37 C9CA CBCCCDCECFD0 D1 D2D3D4 D5 D6";
const char kCountersRecord[] = "C9CACBCCCDCECFD0D1D2D3D4D5D6";
const char kRaw24[] =
    "S 42 37 \x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0";

const std::vector<LayoutCase>& Cases() {
    static const std::vector<LayoutCase> cases = {
        {0, 0, 0x14, kText24, kText24Record},
        // Flag byte 0x3C: bit 7 0, bits 4 and 5 = 3, bit 0 0, bits 1 and 2 = 2, bit 3 1;
        // byte 36 = 0x38: bits 0 to 5 = 38, bits 6 and 7 = 0.
        {1, 1, 0x14, "S 42 000037 0 3     !\"#$%&'()*+,-./01234 353637 38 00393A3B 0 0 2 1",
         "202020202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C"},
        {2, 2, 0x14, kText24, kText24Record},
        {3, 3, 0xC0, kHex36, kHex36Record},
        {4, 4, 0xC0, "S 42 0037 0009CA 1", "89CA"},
        {7, 7, 0xC0,
         "S 42 37 00C9CACBCC 00CDCECFD0D1 00DCDDDEDFE0 00E1E2 00000000 0000000000 00D2D3D4D5D6 00D7D8D9DADB "
         "00E3E4E5E6 00E7E8E9EA",
         nullptr},
        {8, 8, 0xC0, "S 42 000037 00C9CACBCC 00D0D1D2D3 00D4D5 CDCECF D6D7D8D9", nullptr},
        {9, 9, 0xC0, "S 42 37 09 CA CBCC 00CDCECFD0D1 1 1", nullptr},
        {10, 10, 0xC0, "S 42 37 C9 CA CB CCCD 0CECFD0D1D2", nullptr},
        {11, 11, 0xC0, kHex33, kHex33Record},
        {20, 20, 0xC0, "S 42 0037 C9CACBCCCDCECFD0D1", "C9CACBCCCDCECFD0D1"},
        {21, 21, 0xC0, "S 42 37 C9CACBCCCDCECFD0D1D2D3D4D5D6", nullptr},
        {24, 24, 0xC0, kHex33, kHex33Record},
        {25, 25, 0xC0, kHex33, kHex33Record},
        {26, 26, 0xC0, kHex33, kHex33Record},
        {27, 27, 0xC0, kHex36, kHex36Record},
        {28, 28, 0x14, kText12, kText12Record},
        // Byte 18 = 0xD2 carries bit 7 and bits 6 and 7; byte 34 bit 7, then
        // its low six bits, which set the byte again when written.
        {30, 30, 0xC0,
         "S 42 0037 00C9CACBCC 00CDCECFD0 00D1 1 03 DDDEDFE0 D6D7 00D8D9 DADBDC 00D4D5 E1 E3 E4 E5 E6 E7E8 E9EAEB "
         "1 22 ECED",
         "C9CACBCCCDCECFD0D1C000D4D5D6D7D8D9DADBDCDDDEDFE0E122E3E4E5E6E7E8E9EAEBECED"},
        {31, 31, 0xC0, "S 42 0037 00 CA 1 00CBCCCD 00CECFD0 0000D1D2D3 00D4D5 1 0 1 D6D7D8", nullptr},
        {33, 33, 0xC0, "S 42 37 C9CA", "C9CA"},
        {34, 34, 0x14, kText24, kText24Record},
        {35, 35, 0x14, kText24, kText24Record},
        {36, 36, 0x14, kText24, kText24Record},
        {37, 37, 0xC0, kHex33, kHex33Record},
        {38, 38, 0x80, kRaw24, nullptr},
        {39, 39, 0x80, kRaw24, nullptr},
        {40, 40, 0x14, kText24, kText24Record},
        {42, 42, 0xC0, kHex33, kHex33Record},
        {45, 45, 0x14, "S 42 37     !\"#$%&'()*+,", "202020202122232425262728292A2B2C"},
        {46, 46, 0xC0, kCounters, kCountersRecord},
        {47, 47, 0x80,
         "S 42 37 \x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
         "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8",
         nullptr},
        {48, 48, 0xC0, kCounters, kCountersRecord},
        {49, 49, 0xC0, "S 42 0037 CACBCC 1", "01CACBCC"},
        {50, 50, 0xC0, "S 42 000037 C9CACB", "C9CACB"},
        // Two-digit decimal fields: bytes 0x25 to 0x28 and 0x2F to 0x33.
        {51, 51, 0x14, "S 42 37     !\"#$ 37 38 39 40 292A2B 2C2D2E 47 48 49 50 51",
         "202020202122232425262728292A2B2C2D2E2F30313233"},
        {52, 52, 0x14, "S 42 37     !\"#$%&'()*", "202020202122232425262728292A"},
        {53, 53, 0x14, kText12, kText12Record},
        {54, 54, 0x14, kText12, kText12Record},
        {55, 55, 0x14, kText12, kText12Record},
        {56, 56, 0x14, kText12, kText12Record},
        // The PLU for deletion: forty zeros, and a record of zeros.
        {59, 1, 0xC0, "S 42 000037 0000000000000000000000000000000000000000", ""},
        {63, 63, 0x80,
         "S 42 0037 \x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
         "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8",
         "898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8"},
    };
    return cases;
}

struct Reply {
    uint8_t bytes[kRxBufferSize] = {};
    int length = 0;
};

// A record reply as the reply check leaves it: "||", header, record number,
// selector 0, record bytes from offset 9, checksum and brace.
Reply patternReply(uint8_t base) {
    Reply r;
    r.bytes[0] = r.bytes[1] = '|';
    r.bytes[2] = 0x85;
    r.bytes[4] = 'p';
    r.bytes[6] = static_cast<uint8_t>(kRecord & 0xFF);
    r.bytes[7] = static_cast<uint8_t>(kRecord >> 8);
    for (int o = 9; o < 50; ++o) r.bytes[o] = static_cast<uint8_t>(base + o);
    r.length = 52;
    r.bytes[r.length - 1] = '}';
    return r;
}

std::unique_ptr<CommandContext> contextFor(const LayoutCase& c) {
    auto cx = std::make_unique<CommandContext>();
    cx->pLayout = FindRecordLayout(c.layout);
    cx->nFile = c.file;
    cx->cMode = 'S';
    cx->nScale = kScale;
    cx->nFirst = 30;
    cx->nLast = 40;
    cx->nRecLen = kRecordAreaBytes;
    return cx;
}

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(RecordLayouts, EachLayoutMakesItsLineOfAKnownRecord) {
    for (const LayoutCase& c : Cases()) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        auto cx = contextFor(c);
        ASSERT_NE(cx->pLayout, nullptr);
        const Reply reply = patternReply(c.base);
        std::vector<char> out(kMaxLineChars + 1, '\x7F');
        const int32_t n = TraduccioBAL2PC(*cx, reply.bytes, reply.length, out.data());
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), std::string(c.line) + "\r\n");
    }
}

// What goes to the scale: the record number, each field's bytes where the
// layout puts them, zero wherever no field reaches.
TEST(RecordLayouts, EachWrittenLayoutGivesBackTheRecordOfItsLine) {
    for (const LayoutCase& c : Cases()) {
        if (c.record == nullptr) continue;
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        auto cx = contextFor(c);
        const std::string line = std::string(c.line) + "\r\n";
        uint8_t record[kOrderBufferSize];
        std::memset(record, 0xEE, sizeof record);
        ASSERT_EQ(TraduccioPC2BAL(*cx, line.data(), line.size(), record), kRecordAreaBytes);
        EXPECT_EQ(cx->nRecord, kRecord);
        EXPECT_EQ(record[4], kRecord & 0xFF);
        EXPECT_EQ(record[5], kRecord >> 8);
        std::vector<uint8_t> expected = bytesOf(c.record);
        expected.resize(kRecordAreaBytes - 7, 0);
        EXPECT_EQ(std::vector<uint8_t>(record + 7, record + kRecordAreaBytes), expected);
    }
}

TEST(RecordLayouts, NumbersOutsideTheTableFindNothing) {
    for (int number : {-1, -64, 64, 65, 255, 100000, -2147483647 - 1, 2147483647})
        EXPECT_EQ(FindRecordLayout(number), nullptr) << number;
}

// The record area handed to the PC-to-scale translation must hold every byte
// that any entry names.
TEST(RecordLayouts, EveryEntryFitsTheRecordArea) {
    for (int number = 0; number < kLayoutSlots; ++number) {
        const RecordLayout* layout = FindRecordLayout(number);
        if (layout == nullptr) continue;
        for (const LayoutEntry* e = layout->entries; e->code != FldEnd; ++e)
            EXPECT_LE(e->offset - 2 + e->length, kRecordAreaBytes) << "layout " << number;
    }
}

}  // namespace

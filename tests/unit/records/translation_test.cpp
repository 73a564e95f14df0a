// SPDX-License-Identifier: MIT
// Both record translations: the worked lines, the round trip through every
// layout, the refusal rules and what becomes of lines that are not well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "records/record_layout.h"
#include "records/translation.h"
#include "trace/trace.h"

namespace {

struct Frame {
    uint8_t bytes[kRxBufferSize] = {};
    int length = 0;
};

// A reply frame as the reply check leaves it: "||", header, record number,
// selector, record data from offset 9, then checksum and brace.
Frame replyFrame(uint16_t record, uint8_t selector, int dataBytes) {
    Frame f;
    f.bytes[0] = f.bytes[1] = '|';
    f.bytes[2] = 0x85;
    f.bytes[4] = 'P';
    f.bytes[5] = 1;
    f.bytes[6] = static_cast<uint8_t>(record & 0xFF);
    f.bytes[7] = static_cast<uint8_t>(record >> 8);
    f.bytes[8] = selector;
    f.length = 9 + dataBytes + 2;
    f.bytes[f.length - 1] = '}';
    return f;
}

std::unique_ptr<CommandContext> context(int layout, int file, char mode, int scale) {
    auto cx = std::make_unique<CommandContext>();
    cx->pLayout = FindRecordLayout(layout);
    cx->nFile = file;
    cx->cMode = mode;
    cx->nScale = scale;
    return cx;
}

std::string toLine(CommandContext& cx, const Frame& f) {
    std::vector<char> out(4096, '\x7F');
    const int32_t n = TraduccioBAL2PC(cx, f.bytes, f.length, out.data());
    EXPECT_GT(n, 2);
    EXPECT_EQ(cx.nPos, n);
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    return std::string(out.data(), static_cast<size_t>(n));
}

// ------------------------------------------------------------ scale to PC

Frame applesFrame() {
    Frame f = replyFrame(1234, 0, 32);
    std::memcpy(f.bytes + 9, "APPLES", 6);  // and 18 NUL bytes
    const uint8_t rest[] = {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B};
    std::memcpy(f.bytes + 33, rest, sizeof rest);
    return f;
}

const char kApplesLine[] = "S 03 001234 1 1 APPLES                   001250 05 00000199 2 1 1 1\r\n";
const char kApplesSelectorLine[] = "S 03 001234 9 2 APPLES                   001250 05 00000199 2 0 3 0\r\n";

TEST(ScaleToPc, PluRecordGivesTheWorkedLine) {
    auto cx = context(1, 1, 'S', 3);
    const std::string line = toLine(*cx, applesFrame());
    EXPECT_EQ(line, kApplesLine);
    EXPECT_EQ(line.size(), 69u);
    EXPECT_EQ(line.substr(12, 1), "1");  // first field
}

TEST(ScaleToPc, PluSelectorForm) {
    auto cx = context(1, 1, 'S', 3);
    cx->nSelector = 2;
    Frame f = applesFrame();
    f.bytes[8] = 2;
    f.bytes[40] = 0x03;
    EXPECT_EQ(toLine(*cx, f), kApplesSelectorLine);
}

TEST(ScaleToPc, SelectorFormAppliesToPluFileOnly) {
    auto cx = context(1, 2, 'S', 3);  // same layout, another file
    cx->nSelector = 2;
    Frame f = applesFrame();
    f.bytes[8] = 2;
    // Ordinary rules for codes 2, 4 and 12; codes 11 and 17 write '0'.
    EXPECT_EQ(toLine(*cx, f), "S 03 001234 1 1 APPLES                   001250 05 00000199 2 0 1 0\r\n");
}

TEST(ScaleToPc, SelectorCharactersRunFromDigitsToLetters) {
    struct Case {
        uint8_t selector, flags;
        char field2, field12;
    };
    const Case cases[] = {{1, 0, '1', '0'}, {9, 9, '9', '9'}, {10, 10, 'A', 'A'}, {35, 35, 'Z', 'Z'}};
    for (const Case& c : cases) {
        auto cx = context(1, 1, 'S', 3);
        cx->nSelector = c.selector;
        Frame f = applesFrame();
        f.bytes[8] = c.selector;
        f.bytes[40] = c.flags;
        const std::string line = toLine(*cx, f);
        EXPECT_EQ(line[14], c.field2) << int(c.selector);
        EXPECT_EQ(line[64], c.field12) << int(c.selector);
    }
}

TEST(ScaleToPc, JoinedFieldsOfThePluDepartmentLine) {
    auto cx = context(4, 4, 'T', 12);
    Frame f = replyFrame(15, 0, 2);
    f.bytes[9] = 0xA5;
    f.bytes[10] = 0x3C;
    EXPECT_EQ(toLine(*cx, f), "T 12 0015 00253C 1\r\n");
}

TEST(ScaleToPc, TwoDigitDecimalFields) {
    auto cx = context(51, 51, 'S', 1);
    Frame f = replyFrame(3, 0, 23);
    std::memcpy(f.bytes + 9, "LOT-0001", 8);
    const uint8_t first[] = {31, 12, 2, 99};
    std::memcpy(f.bytes + 17, first, 4);
    f.bytes[27] = 100;
    f.bytes[28] = 255;
    EXPECT_EQ(toLine(*cx, f), "S 01 03 LOT-0001 31 12 02 99 000000 000000 00 55 00 00 00\r\n");
}

TEST(ScaleToPc, HeaderNumbersAndWidths) {
    struct Case {
        int layout, scale;
        uint16_t record;
        const char* header;
    };
    const Case cases[] = {
        {0, 7, 123, "S 07 123 "},       // wider than the width: written whole
        {0, 123, 5, "S 23 05 "},        // last two digits of the scale
        {0, 0, 0, "S 00 00 "},          //
        {3, 99, 65535, "S 99 65535 "},  // record number is unsigned 16-bit
        {1, 1, 7, "S 01 000007 "},      //
        {21, 1, 7, "S 01 7 "},          // width 0: as many digits as it has
        {38, 1, 7, "S 01 7 "},          //
        {47, 1, 4321, "S 01 4321 "},    //
    };
    for (const Case& c : cases) {
        auto cx = context(c.layout, c.layout, 'S', c.scale);
        const std::string line = toLine(*cx, replyFrame(c.record, 0, 40));
        EXPECT_EQ(line.substr(0, std::strlen(c.header)), c.header) << "layout " << c.layout;
    }
}

TEST(ScaleToPc, TextOfNulBytesKeepsItsWidth) {
    // 24 characters of text, width 2, record 7 of scale 1: 34 characters.
    auto cx = context(0, 0, 'S', 1);
    Frame f = replyFrame(7, 0, 24);
    EXPECT_EQ(toLine(*cx, f), "S 01 07                         \r\n");
    for (int i = 0; i < 24; ++i) f.bytes[9 + i] = static_cast<uint8_t>(i % 0x20);
    EXPECT_EQ(toLine(*cx, f), "S 01 07                         \r\n");
}

TEST(ScaleToPc, TextComesOutInTheAnsiCodePage) {
    auto cx = context(28, 28, 'T', 2);
    Frame f = replyFrame(1, 0, 12);
    const uint8_t oem[] = {'C', 0x82, 'p', 'e', 's', ' ', 0x81, 'b', 'e', 'r', 0xE1, 0x9C};
    std::memcpy(f.bytes + 9, oem, sizeof oem);
    EXPECT_EQ(toLine(*cx, f), "T 02 01 C\xE9pes \xFC" "ber\xDF\xA3\r\n");
}

TEST(ScaleToPc, RawFieldsKeepEveryByte) {
    auto cx = context(38, 38, 'S', 1);
    Frame f = replyFrame(2, 0, 24);
    for (int i = 0; i < 24; ++i) f.bytes[9 + i] = static_cast<uint8_t>(i * 11);
    f.bytes[10] = '\r';
    f.bytes[11] = '\n';
    const std::string line = toLine(*cx, f);
    ASSERT_EQ(line.size(), 7u + 24u + 2u);
    EXPECT_EQ(std::memcmp(line.data() + 7, f.bytes + 9, 24), 0);
}

// The reply length bounds what is read: bytes behind it count as zero, as if
// the scale had sent them so.
TEST(ScaleToPc, BytesPastTheReplyReadAsZero) {
    struct Case {
        int layout, file, length;
    };
    const Case cases[] = {{1, 1, 0}, {1, 1, 7}, {1, 1, 20}, {1, 1, 38}, {30, 30, 30}, {47, 47, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + " length " + std::to_string(c.length));
        Frame full = applesFrame();
        for (int i = 9; i < 60; ++i) full.bytes[i] = static_cast<uint8_t>(0xA0 + i);
        Frame cut = full;
        cut.length = c.length;
        Frame zeroed = full;
        std::memset(zeroed.bytes + c.length, 0, sizeof zeroed.bytes - static_cast<size_t>(c.length));
        auto cx = context(c.layout, c.file, 'S', 3);
        EXPECT_EQ(toLine(*cx, cut), toLine(*cx, zeroed));
    }
}

TEST(ScaleToPc, ReplyLengthOutsideTheBufferIsClamped) {
    auto cx = context(1, 1, 'S', 3);
    const Frame f = applesFrame();
    char a[256], b[256];
    EXPECT_EQ(TraduccioBAL2PC(*cx, f.bytes, kRxBufferSize + 1000, a), 69);
    EXPECT_EQ(std::string(a), kApplesLine);
    EXPECT_EQ(TraduccioBAL2PC(*cx, f.bytes, -5, b), 69);
    EXPECT_EQ(TraduccioBAL2PC(*cx, nullptr, 60, a), 69);
    EXPECT_EQ(std::string(a), std::string(b));  // both read as all zeros
    EXPECT_EQ(TraduccioBAL2PC(*cx, f.bytes, f.length, nullptr), 0);
}

// With no layout to read it by, the reply is shown as it came: header and
// data in hexadecimal, no checksum and no brace.
TEST(ScaleToPc, ReplyWithoutLayoutIsWrittenInHexadecimal) {
    auto cx = context(57, 57, 'S', 5);
    ASSERT_EQ(cx->pLayout, nullptr);
    Frame f = replyFrame(0, 0, 3);
    f.bytes[9] = 0xAB;
    f.bytes[10] = 0x01;
    f.bytes[11] = 0x7C;
    f.bytes[12] = 0x5E;  // checksum
    EXPECT_EQ(toLine(*cx, f), "S 05 0 85005001000000AB017C\r\n");
    Frame tiny = replyFrame(0, 0, 0);
    tiny.length = 3;
    EXPECT_EQ(toLine(*cx, tiny), "S 05 0 \r\n");
}

struct Observed {
    std::vector<std::string> messages;
};

void observe(const char* message, void* context) { static_cast<Observed*>(context)->messages.push_back(message); }

TEST(ScaleToPc, TracesTheLineWithoutItsEnd) {
    Observed seen;
    LinkSettings.traceOn = 1;
    LinkSettings.traceInfo = 1;
    SetTraceObserver(observe, &seen);
    auto cx = context(1, 1, 'S', 3);
    toLine(*cx, applesFrame());
    SetTraceObserver(nullptr, nullptr);
    LinkSettings.traceOn = 0;
    LinkSettings.traceInfo = 0;

    const std::string text(kApplesLine, sizeof kApplesLine - 3);
    bool found = false;
    for (const std::string& m : seen.messages) {
        if (m.find("TraduccioB") == std::string::npos) continue;
        found = true;
        EXPECT_NE(m.find("|IR|4|"), std::string::npos) << m;
        const size_t at = m.find(text);
        ASSERT_NE(at, std::string::npos) << m;
        EXPECT_EQ(m.substr(at + text.size()), "\r\n") << "the line's own CR LF is not traced";
    }
    EXPECT_TRUE(found);
}

// ------------------------------------------------------------ PC to scale

struct Written {
    int32_t result;
    uint8_t record[kOrderBufferSize];
};

Written fromLine(CommandContext& cx, const std::string& line, uint8_t stale = 0xEE) {
    Written w;
    std::memset(w.record, stale, sizeof w.record);
    w.result = TraduccioPC2BAL(cx, line.data(), line.size(), w.record);
    return w;
}

std::unique_ptr<CommandContext> writeContext(int layout, int file, char mode, int scale, int first, int last,
                                             int recLen) {
    auto cx = context(layout, file, mode, scale);
    cx->nFirst = first;
    cx->nLast = last;
    cx->nRecLen = recLen;
    return cx;
}

TEST(PcToScale, WorkedPluLineGivesItsRecord) {
    auto cx = writeContext(1, 1, 'S', 3, 1000, 2000, 39);
    const Written w = fromLine(*cx, kApplesLine);
    EXPECT_EQ(w.result, 39);
    EXPECT_EQ(cx->nRecord, 1234);
    EXPECT_EQ(cx->nSelector, 0);
    EXPECT_EQ(w.record[4], 0xD2);
    EXPECT_EQ(w.record[5], 0x04);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.record + 7), 24), "APPLES                  ");
    const uint8_t rest[] = {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B};
    EXPECT_EQ(std::memcmp(w.record + 31, rest, sizeof rest), 0);
    for (int i = 39; i < kRecordAreaBytes; ++i) EXPECT_EQ(w.record[i], 0) << i;
    for (int i = kRecordAreaBytes; i < kOrderBufferSize; ++i) EXPECT_EQ(w.record[i], 0xEE) << i;
}

TEST(PcToScale, SelectorFormLine) {
    auto cx = writeContext(1, 1, 'S', 3, 1234, 1234, 39);
    const Written w = fromLine(*cx, kApplesSelectorLine);
    const Written plain = fromLine(*writeContext(1, 1, 'S', 3, 1234, 1234, 39), kApplesLine);
    EXPECT_EQ(w.result, 39);
    EXPECT_EQ(cx->nSelector, 2);
    EXPECT_EQ(w.record[38], 0x03);
    EXPECT_EQ(std::memcmp(w.record + 4, plain.record + 4, 34), 0);
}

TEST(PcToScale, JoinedFieldsOfThePluDepartmentLine) {
    auto cx = writeContext(4, 4, 'T', 12, 0, 100, 9);
    const Written w = fromLine(*cx, "T 12 0015 00253C 1\r\n");
    EXPECT_EQ(w.result, 9);
    EXPECT_EQ(cx->nRecord, 15);
    EXPECT_EQ(w.record[4], 0x0F);
    EXPECT_EQ(w.record[5], 0x00);
    EXPECT_EQ(w.record[7], 0xA5);
    EXPECT_EQ(w.record[8], 0x3C);
}

// The fields of layout 30 after those the cases look at.
#define PAD30 " 00000000 0000 000000 000000 000000 00 00 00 00 00 0000 000000 0 00 0000\r\n"

// Characters of their fields' kinds, as a read writes them and as callers
// write them by hand: lower-case hexadecimal digits, the hexadecimal low
// digit of a code-9 field.
TEST(PcToScale, FieldCharacterRules) {
    struct Case {
        int layout;
        const char* line;
        int byte;
        uint8_t value;
    };
    const Case cases[] = {
        {33, "S 01 00 3c4F\r\n", 7, 0x3C},      // lower-case hexadecimal
        {33, "S 01 00 3c4f\r\n", 8, 0x4F},      //
        {4, "S 01 0001 002A00 0\r\n", 7, 0x2A},  // code 9 low digit: hexadecimal, as a read gives it
        {4, "S 01 0001 003f00 0\r\n", 7, 0x3F},  //
        {4, "S 01 0001 003F00 1\r\n", 7, 0xBF},  // the high digit two bits, code 7 bit 7
        {51, "S 01 00 LOT-0001 07 99 00 42 000000 000000 00 00 00 00 00\r\n", 15, 7},
        {51, "S 01 00 LOT-0001 07 99 00 42 000000 000000 00 00 00 00 00\r\n", 16, 99},
        {51, "S 01 00 LOT-0001 07 99 00 42 000000 000000 00 00 00 00 00\r\n", 18, 42},
        {49, "S 01 0001 ABCDEF 7\r\n", 7, 7},       // code 3 sets the whole byte
        {33, "S 01 00 3C4F   \r\n", 8, 0x4F},       // blanks behind the last field
        {30, "S 01 0000 0000000000 0000000000 0000 1 03" PAD30, 16, 0xC0},  // code 7 bit 7 OR code 10
        {30, "S 01 0000 0000000000 0000000000 0000 0 02" PAD30, 16, 0x80},  // bits 6 and 7
    };
    for (const Case& c : cases) {
        auto cx = writeContext(c.layout, c.layout, 'S', 1, 0, 10, 30);
        const Written w = fromLine(*cx, c.line);
        EXPECT_EQ(w.result, 30) << c.line;
        EXPECT_EQ(w.record[c.byte], c.value) << c.line << " byte " << c.byte;
    }
}

// A field that is not of its kind is refused, not sent as another number:
// nothing reaches the record, and nPos names the character where the line
// stopped fitting.
TEST(PcToScale, FieldsThatDoNotFitAreRefused) {
    const std::string plu = "S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1";
    auto with = [&](size_t at, const std::string& text) {
        return plu.substr(0, at) + text + plu.substr(at + text.size());
    };
    struct Case {
        const char* what;
        int layout;
        std::string line;
        int32_t column;
    };
    const Case cases[] = {
        {"a letter in the price", 1, with(41, "00X777"), 43},
        {"a decimal point in the price", 1, with(41, "0012.5"), 45},
        {"a sign in the price", 1, with(41, "-01250"), 41},
        {"a blank in the price", 1, with(41, "001 50"), 44},
        {"a price of eight digits", 1, plu.substr(0, 41) + "00125000" + plu.substr(47), 47},
        {"a bit field X", 1, with(12, "X"), 12},
        {"a bit field 2", 1, with(12, "2"), 12},
        {"bits 4 and 5 as 4", 1, with(14, "4"), 14},
        {"code 9 high digit above 3", 1, with(48, "45"), 48},
        {"code 9 low digit not hexadecimal", 1, with(48, "0G"), 49},
        {"its zeros not zeros", 1, with(51, "12"), 51},
        {"code 10 above 3", 1, with(60, "4"), 60},
        {"a tab between fields", 1, with(40, "\t"), 40},
        {"a tab in the name", 1, with(20, "\t"), 20},
        {"a fifth flag digit", 1, plu + " 1", 68},
        {"a last flag of two digits", 1, plu + "1", 67},
        {"a record number of five digits", 1, "S 05 00001 1 1" + plu.substr(14), 10},
        {"a letter in the record number", 1, with(8, "0X"), 9},
        {"a scale of one digit", 1, "S 5 " + plu.substr(4), 3},
        {"a selector with a letter behind it", 1, with(12, "9 1X"), 15},
        {"a sub-record flag that is a control byte", 1, with(12, "9 1").substr(0, 64) + "\x01 0", 64},
        {"hexadecimal letters beyond F", 33, "S 05 01 zz00", 8},
        {"a decimal field with a letter", 51, "S 05 01 LOT-0001 07 99 AB 00 000000 000000 00 00 00 00 00", 23},
        {"a decimal field with a sign", 51, "S 05 01 LOT-0001 07 99 -1 00 000000 000000 00 00 00 00 00", 23},
        {"code 3 above 7", 49, "S 05 0001 ABCDEF 9", 17},
        {"text longer than its field", 0, "S 05 01 " + std::string(24, 'A') + "B", 32},
    };
    for (const Case& c : cases) {
        auto cx = writeContext(c.layout, c.layout, 'S', 5, 0, 100, 39);
        const Written w = fromLine(*cx, c.line + "\r\n");
        EXPECT_EQ(w.result, kTranslateBadField) << c.what;
        EXPECT_EQ(cx->nPos, c.column) << c.what;
        EXPECT_EQ(CheckWriteLine(*cx, (c.line + "\r\n").c_str(), c.line.size() + 2), kTranslateBadField) << c.what;
        for (int i = 0; i < kOrderBufferSize; ++i) ASSERT_EQ(w.record[i], 0xEE) << c.what << " byte " << i;
    }
}

TEST(PcToScale, TextGoesOutInTheOemCodePage) {
    auto cx = writeContext(28, 28, 'T', 2, 1, 1, 31);
    const Written w = fromLine(*cx, "T 02 01 C\xE9pes \xFC" "ber\xDF\xA3\r\n");
    const uint8_t oem[] = {'C', 0x82, 'p', 'e', 's', ' ', 0x81, 'b', 'e', 'r', 0xE1, 0x9C};
    EXPECT_EQ(std::memcmp(w.record + 7, oem, sizeof oem), 0);
}

TEST(PcToScale, PluDeleteLineClearsTheWholeRecord) {
    auto cx = writeContext(59, 1, 'S', 7, 10, 12, 39);
    const char* line = "S 07 000011 9 3                          000000 00 00000000 0 0 0 0\r\n";
    const Written w = fromLine(*cx, line);
    EXPECT_EQ(w.result, 39);
    EXPECT_EQ(cx->nSelector, 3);
    EXPECT_EQ(w.record[4], 11);
    for (int i = 6; i < kRecordAreaBytes; ++i) EXPECT_EQ(w.record[i], 0) << i;
}

// A line that is not for the running command is skipped: 0, and the record
// area stays as it was (as it does for a refused line).
TEST(PcToScale, LinesForAnotherCommandAreRefused) {
    struct Case {
        const char* line;
        char mode;
        int scale, first, last;
        int32_t result;
        int32_t record;  // nRecord afterwards; -99 when not reached
    };
    const Case cases[] = {
        {"S 03 0005 00", 'S', 3, 1, 10, 9, 5},
        {"S 04 0005 00", 'S', 3, 1, 10, 0, -99},  // another scale
        {"S 03 0012 00", 'S', 3, 1, 10, 0, 12},   // above the range
        {"S 03 0000 00", 'S', 3, 1, 10, 0, 0},    // below it
        {"S 03 0001 00", 'S', 3, 1, 10, 9, 1},    // its bounds are in
        {"S 03 0010 00", 'S', 3, 1, 10, 9, 10},   //
        {"s 03 0005 00", 'S', 3, 1, 10, 0, -99},  // the mode letter is exact
        {"T 03 0005 00", 'S', 3, 1, 10, 0, -99},  //
        {"S 03 0005 00", 'T', 3, 1, 10, 0, -99},  //
        {"T 03 0005 00", 'T', 3, 1, 10, 9, 5},    //
        {"S 23 0005 00", 'S', 123, 1, 10, 0, -99},  // the line carries two digits only
        // read as the number reader reads it, but a sign is no digit
        {"S 03 -005 00", 'S', 3, -10, 10, kTranslateBadField, -5},
    };
    for (const Case& c : cases) {
        auto cx = writeContext(20, 20, c.mode, c.scale, c.first, c.last, 9);
        cx->nRecord = -99;
        // Each line carries all the fields of its record.
        const Written w = fromLine(*cx, std::string(c.line) + std::string(16, '0'));
        EXPECT_EQ(w.result, c.result) << c.line;
        EXPECT_EQ(cx->nRecord, c.record) << c.line;
        if (c.result > 0) continue;
        for (int i = 0; i < kOrderBufferSize; ++i) ASSERT_EQ(w.record[i], 0xEE) << c.line << " byte " << i;
    }
}

// Input that is not a well-formed line still has one defined outcome, and
// nothing is read past the length given.
TEST(PcToScale, MalformedLines) {
    struct Case {
        const char* what;
        std::string line;
        int32_t result;
        int32_t scale;
        std::vector<uint8_t> data;  // record bytes 7 on
    };
    const std::string good = "S 03 0005 A1B2C3D4E5F6071829";
    const Case cases[] = {
        {"empty", "", 0, 3, {}},
        {"mode only", "S", 0, 3, {}},
        {"ends in CR without LF", good + "\r", 9, 3, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29}},
        {"no terminator", good, 9, 3, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29}},
        // A line that stops before its last field would send zeros for the
        // rest: it is refused.
        {"cut inside a field", "S 03 0005 A1B2C", kTranslateShortLine, 3, {}},
        {"cut after the header", "S 03 0005", kTranslateShortLine, 3, {}},
        {"cut before its line end", "S 03 0005 A1B2C3D4E5F607182\r\n", kTranslateShortLine, 3, {}},
        {"non-digit scale", "S x3 0005 A1", 0, 3, {}},
        // read as scale 0, which the line does not say
        {"non-digit scale, scale 0", "S x3 0005 A1B2C3D4E5F6071829", kTranslateBadField, 0, {}},
        {"non-digit record", "S 03 00x5 A1", 0, 3, {}},  // record 0 is outside 1 to 10
        // 2^32 + 3 and 2^32 + 5: clamped, so they cannot wrap round to a match
        {"overlong scale", "S 4294967299 0005 A1", 0, 3, {}},
        {"overlong record", "S 03 4294967301 A1", 0, 3, {}},
        {"longer than the layout", good + "FFFF extra text\r\n", kTranslateBadField, 3, {}},
        {"blanks behind the last field", good + "   \r\n", 9, 3,
         {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29}},
        // A read writes a record number wider than its width whole: the
        // fields follow it.
        {"record wider than the width", "S 03 00005 A1B2C3D4E5F6071829\r\n", 9, 3,
         {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29}},
        {"record narrower than the width", "S 03 005 A1B2C3D4E5F6071829\r\n", kTranslateBadField, 3, {}},
    };
    for (const Case& c : cases) {
        auto cx = writeContext(20, 20, 'S', c.scale, 1, 10, 9);
        // The line sits at the very end of its allocation, so a read past its
        // length would leave it (the sanitizer builds catch that).
        std::unique_ptr<char[]> exact(new char[c.line.size() + 1]);
        std::memcpy(exact.get(), c.line.data(), c.line.size());
        uint8_t record[kOrderBufferSize];
        std::memset(record, 0xEE, sizeof record);
        EXPECT_EQ(TraduccioPC2BAL(*cx, exact.get(), c.line.size(), record), c.result) << c.what;
        EXPECT_EQ(CheckWriteLine(*cx, exact.get(), c.line.size()), c.result) << c.what;
        for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(record[7 + i], c.data[i]) << c.what << " byte " << 7 + i;
        if (c.result <= 0) {
            for (int i = 0; i < kOrderBufferSize; ++i) ASSERT_EQ(record[i], 0xEE) << c.what << " byte " << i;
        }
    }
}

TEST(PcToScale, NoLayoutOrNoRecordIsRefused) {
    auto cx = writeContext(57, 57, 'S', 3, 0, 10, 31);
    EXPECT_EQ(fromLine(*cx, "S 03 00 00\r\n").result, 0);
    auto plu = writeContext(1, 1, 'S', 3, 1000, 2000, 39);
    EXPECT_EQ(TraduccioPC2BAL(*plu, kApplesLine, sizeof kApplesLine - 1, nullptr), 0);
    EXPECT_EQ(TraduccioPC2BAL(*plu, nullptr, 100, plu->bufOrd), 0);
}

// ------------------------------------------------------------ round trip

struct LayoutUse {
    int layout, file, recLen;
};

// Every layout with the file and record length of an operation that uses it.
const LayoutUse kUses[] = {
    {0, 0, 31},   {1, 1, 39},   {2, 2, 33},   {3, 3, 43},   {4, 4, 9},    {7, 7, 43},   {8, 8, 23},
    {9, 9, 18},   {10, 10, 18}, {11, 11, 43}, {20, 20, 16}, {21, 21, 31}, {24, 24, 43}, {25, 25, 43},
    {26, 26, 43}, {27, 27, 26}, {28, 28, 31}, {30, 30, 46}, {31, 31, 25}, {33, 33, 9},  {34, 34, 31},
    {35, 35, 31}, {36, 36, 31}, {37, 37, 17}, {38, 38, 32}, {39, 39, 32}, {40, 40, 43}, {42, 42, 43},
    {45, 45, 31}, {46, 46, 21}, {47, 47, 32}, {48, 48, 21}, {49, 49, 11}, {50, 50, 43}, {51, 51, 43},
    {52, 52, 43}, {53, 53, 31}, {54, 54, 31}, {55, 55, 31}, {56, 56, 31}, {59, 1, 39},  {63, 200, 43},
};

// Characters of a line per field, as the line format defines them.
int fieldWidth(const LayoutEntry& e) {
    switch (e.code) {
    case FldHex: return e.length ? 2 * e.length : 2;
    case FldHexReadOnly:
    case FldDec2: return 2 * e.length;
    case FldText:
    case FldRaw:
    case FldZeros: return e.length;
    case FldLow6: return 2;
    default: return 1;
    }
}

// Bits of a record byte that a line carries back to the scale, by code
// (selector 0): setting codes replace what earlier entries left, the others
// add their bits. Read-only codes carry nothing.
bool setsByte(uint8_t code) {
    return code == FldHex || code == FldText || code == FldRaw || code == FldDec2 || code == FldZeros ||
           code == FldBit7First || code == FldLow3 || code == FldLow6;
}

uint8_t bitsCarried(uint8_t code) {
    switch (code) {
    case FldHex:
    case FldText:
    case FldRaw:
    case FldDec2: return 0xFF;
    case FldBit7First:
    case FldBit7: return 0x80;
    case FldLow3: return 0x07;
    case FldBits45: return 0x30;
    case FldLow6: return 0x3F;
    case FldBits67: return 0xC0;
    case FldBit0: return 0x01;
    case FldBits12: return 0x06;
    case FldBit3: return 0x08;
    default: return 0x00;  // zeros and the read-only codes
    }
}

// Record bytes an entry addresses: a code-9 field of length 0 still takes its
// one byte, a text field of length 0 none.
int spanOf(const LayoutEntry& e) { return e.length ? e.length : (e.code == FldLow6 ? 1 : 0); }

// Record values of every kind a scale holds: hexadecimal letters in the low
// digit of code-9 fields, text padded with NUL bytes and holding blanks and
// characters both code pages share, raw bytes that look like line ends.
uint8_t sampleByte(const RecordLayout& layout, int offset) {
    static const uint8_t kText[] = {'A', 'z', ' ', '0', '~', 0x82, 0x81, 0xA4, 0xE1, 0x9C, 0x80, 0x99, 0x7F, 0x00};
    uint8_t v = static_cast<uint8_t>(offset * 73 + 0x5D);
    for (const LayoutEntry* e = layout.entries; e->code != FldEnd; ++e) {
        if (offset < e->offset || offset >= e->offset + spanOf(*e)) continue;
        if (e->code == FldText) v = kText[offset % sizeof kText];
        if (e->code == FldRaw && offset % 5 == 0) v = "\0\r\n\x7F\xFF"[offset / 5 % 5];
    }
    return v;
}

// What the scale gets back from a line read out of sample: the record
// number, the bits the codes carry in entry order, zero elsewhere. A read
// writes the last two decimal digits of a code-15 byte and a blank for a
// text byte below 0x20.
void expectedRecord(const RecordLayout& layout, const Frame& sample, uint8_t* out) {
    std::memset(out, 0, kOrderBufferSize);
    out[4] = sample.bytes[6];
    out[5] = sample.bytes[7];
    for (const LayoutEntry* e = layout.entries; e->code != FldEnd; ++e) {
        for (int i = 0; i < spanOf(*e); ++i) {
            const int f = e->offset - 2 + i;
            if (f < 0) continue;
            uint8_t v = sample.bytes[f + 2];
            if (e->code == FldDec2) v = static_cast<uint8_t>(v % 100);
            if (e->code == FldText && v < 0x20) v = ' ';
            const uint8_t bits = bitsCarried(e->code);
            out[f] = setsByte(e->code) ? static_cast<uint8_t>(v & bits)
                                       : static_cast<uint8_t>(out[f] | (v & bits));
        }
    }
}

// Every slot: a layout, used by an operation, or empty.
TEST(RoundTrip, EverySlotIsALayoutInUseOrEmpty) {
    std::set<int> used;
    for (const LayoutUse& use : kUses) used.insert(use.layout);
    for (int slot = 0; slot < kLayoutSlots; ++slot)
        EXPECT_EQ(FindRecordLayout(slot) != nullptr, used.count(slot) == 1) << "slot " << slot;
}

// Whatever a read gives, a write takes back unchanged and carries the same
// record to the scale: every layout, record numbers wider than its width.
TEST(RoundTrip, EveryLayoutCarriesItsRecordBackToTheScale) {
    for (const LayoutUse& use : kUses) {
        const RecordLayout* layout = FindRecordLayout(use.layout);
        ASSERT_NE(layout, nullptr);
        for (const uint16_t number : {7, 37, 123, 4321, 65535}) {
            SCOPED_TRACE("layout " + std::to_string(use.layout) + " record " + std::to_string(number));
            Frame reply = replyFrame(number, 0, 41);
            for (int o = 9; o < 50; ++o) reply.bytes[o] = sampleByte(*layout, o);

            auto cx = writeContext(use.layout, use.file, 'S', 42, 0, 65535, use.recLen);
            const std::string line = toLine(*cx, reply);

            // Line length from the field widths, a blank between fields
            // except behind a joining field.
            const int digits = static_cast<int>(std::to_string(number).size());
            int expectedLength = 5 + std::max<int>(layout->recordWidth, digits) + 1 + 2;
            for (const LayoutEntry* e = layout->entries; e->code != FldEnd; ++e) {
                expectedLength += e->zeros + fieldWidth(*e);
                const bool joins = (e->code == FldHex || e->code == FldLow6) && e->length == 0;
                if (!joins && e[1].code != FldEnd) ++expectedLength;
            }
            EXPECT_EQ(static_cast<int>(line.size()), expectedLength);
            EXPECT_LE(static_cast<int>(line.size()), kMaxLineChars);
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");

            EXPECT_EQ(CheckWriteLine(*cx, line.data(), line.size()), use.recLen);
            const Written w = fromLine(*cx, line);
            ASSERT_EQ(w.result, use.recLen) << line << "stops at " << cx->nPos;
            EXPECT_EQ(cx->nRecord, number);
            EXPECT_EQ(cx->nSelector, 0);

            uint8_t expected[kOrderBufferSize];
            expectedRecord(*layout, reply, expected);
            for (int f = 4; f < kRecordAreaBytes; ++f) EXPECT_EQ(w.record[f], expected[f]) << "record byte " << f;
            for (int f = std::max(kRecordAreaBytes, use.recLen); f < kOrderBufferSize; ++f)
                ASSERT_EQ(w.record[f], 0xEE) << "record byte " << f << " is outside the record";
        }
    }
}

// The PLU flag byte in the selector form: code 12 carries the whole byte,
// codes 4, 11 and 17 add nothing, and the selector goes to nSelector. The
// selector is read back as the read wrote it: a digit, or a character from
// 'A' on for 10 and up, so a sub-record read and written back lands on
// itself, not on the PLU; one the scale answered as sub-record 0 goes back
// as that.
TEST(RoundTrip, PluSelectorForm) {
    struct Case {
        int selector;   // the read's
        int answered;   // the reply's selector byte
        uint8_t flags;  // the flag byte
    };
    const Case cases[] = {{1, 1, 1},   {5, 5, 0},     {9, 9, 9},     {12, 12, 12},  {35, 35, 35},
                          {2, 2, 0x9B}, {36, 36, 200}, {200, 200, 64}, {3, 0, 0x85}};
    for (const Case& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector) + " flags " + std::to_string(c.flags));
        auto cx = writeContext(1, 1, 'S', 3, 1234, 1234, 39);
        cx->nSelector = c.selector;
        Frame f = applesFrame();
        f.bytes[8] = static_cast<uint8_t>(c.answered);
        f.bytes[40] = c.flags;
        const std::string line = toLine(*cx, f);
        cx->nSelector = -1;
        const Written w = fromLine(*cx, line);
        ASSERT_EQ(w.result, 39) << line;
        EXPECT_EQ(cx->nSelector, c.answered);
        EXPECT_EQ(w.record[38], c.flags);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.record + 7), 6), "APPLES");
        EXPECT_EQ(w.record[33], 0x50);  // the price's last byte, where it belongs
    }
}

// A field that joins the next one in the read joins it in the write too, for
// code 0 as for code 9.
TEST(RoundTrip, JoinedHexadecimalByte) {
    const LayoutEntry entries[] = {{FldHex, 1, 9, 0}, {FldHex, 0, 10, 1}, {FldEnd, 0, 0, 0}};
    const RecordLayout joined{2, entries};
    auto cx = writeContext(0, 0, 'S', 3, 0, 99, 9);
    cx->pLayout = &joined;
    Frame f = replyFrame(4, 0, 2);
    f.bytes[9] = 0xA7;
    f.bytes[10] = 0x3C;
    const std::string line = toLine(*cx, f);
    EXPECT_EQ(line, "S 03 04 0A73C\r\n");
    const Written w = fromLine(*cx, line);
    ASSERT_EQ(w.result, 9);
    EXPECT_EQ(w.record[7], 0xA7);
    EXPECT_EQ(w.record[8], 0x3C);
}

// ------------------------------------------------------------ helpers

TEST(HexDigits, ByteToHexAndBack) {
    for (int b = 0; b < 256; ++b) {
        char hex[2];
        ByteToHex(hex, static_cast<uint8_t>(b));
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", b);
        EXPECT_EQ(std::string(hex, 2), expected);
        EXPECT_EQ(HexToByte(hex[0], hex[1]), b);
        EXPECT_EQ(HexToByte(static_cast<char>(std::tolower(hex[0])), static_cast<char>(std::tolower(hex[1]))), b);
    }
    struct Case {
        char high, low;
        uint8_t value;
    };
    const Case lenient[] = {{'G', '0', 0x00}, {'z', 'z', 0x33}, {' ', '\0', 0x00}, {'9', ':', 0x93}, {'\xFF', '0', 0x80}};
    for (const Case& c : lenient) EXPECT_EQ(HexToByte(c.high, c.low), c.value) << c.high << c.low;
}

TEST(TextFields, ControlBytesBecomeBlanksAndConversionWorksInPlace) {
    CommandContext cx;
    uint8_t field[] = {'A', 0x00, 0x1F, 0x82, 0x20, 0x0D, 0xE1};
    char ansi[sizeof field + 1];
    ansi[sizeof field] = '#';
    OemFieldToAnsi(cx, field, ansi, sizeof field);
    EXPECT_EQ(std::string(ansi, sizeof field + 1), "A  \xE9  \xDF#");
    OemFieldToAnsi(cx, field, reinterpret_cast<char*>(field), sizeof field);
    EXPECT_EQ(std::memcmp(field, ansi, sizeof field), 0);

    char text[] = "\xE9t\xE9";
    uint8_t oem[4] = {0, 0, 0, '#'};
    AnsiFieldToOem(text, oem, 3);
    EXPECT_EQ(oem[0], 0x82);
    EXPECT_EQ(oem[1], 't');
    EXPECT_EQ(oem[2], 0x82);
    EXPECT_EQ(oem[3], '#');
}

}  // namespace

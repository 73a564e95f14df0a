// SPDX-License-Identifier: MIT
// Request headers, checksum and stuffing, against frames written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct_fixture.h"

namespace {

// Compares the library's encoders with literal bytes and with the testwire helpers. Stuffed is the
// shared path: it appends the checksum to a request, but gives the library the length without it,
// and checks that StuffFrame writes as many bytes as StuffedLength foretells. The header test
// fills the fixture's cx from a table row, lets Build pick the builder, and sends the result
// through Stuffed when the row carries a frame. The buffer is sized by StuffedRoom and then cut to
// the written length, so comparisons see the frame alone.
Bytes Stuffed(const Bytes& request) {
    Bytes r = request;
    r.push_back(Checksum(r.data(), static_cast<int>(r.size())));
    Bytes out(static_cast<size_t>(StuffedRoom(static_cast<int>(request.size()))));
    int n = StuffFrame(out.data(), r.data(), static_cast<int>(request.size()));
    EXPECT_EQ(n, StuffedLength(r.data(), static_cast<int>(request.size())));
    out.resize(static_cast<size_t>(n));
    return out;
}

struct ChecksumCase {
    Bytes bytes;
    uint8_t expected;
};

// The checksum is the byte that brings the sum to zero modulo 256. In the first row the bytes add
// up to 0xD8, and 0x100 - 0xD8 is 0x28; in the last they add up to 0x200, which leaves 0x00.
TEST(Checksum, WorkedValues) {
    const ChecksumCase cases[] = {
        {{0x81, 0x00, 0x50, 0x02, 0x05, 0x00, 0x00}, 0x28},
        {{}, 0x00},
        {{0x00}, 0x00},
        {{0x01}, 0xFF},
        {{0xFF, 0xFF, 0x02}, 0x00},
    };
    for (const ChecksumCase& c : cases) {
        EXPECT_EQ(Checksum(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
    }
    // A negative length counts as empty: the byte 7 is not summed, or the result would be 0xF9.
    const uint8_t one = 7;
    EXPECT_EQ(Checksum(&one, -3), 0);
}

struct StuffCase {
    const char* name;
    Bytes request;  // without checksum
    Bytes frame;
};

// A frame is 0x7C twice, the stuffed bytes and checksum, then 0x7D. Bytes 0x7C to 0x7F become 0x7E
// followed by the byte less 0x7C, so 0x7F travels as 0x7E 0x03. In the third row 0x83 has the
// checksum 0x7D, which must be escaped or it would read as the end of the frame.
TEST(StuffFrame, EscapesFramingBytes) {
    const StuffCase cases[] = {
        // 0x80 travels as it is; the checksum 0x7F is escaped.
        {"plain", {0x80, 0x01}, {0x7C, 0x7C, 0x80, 0x01, 0x7E, 0x03, 0x7D}},
        {"every escaped byte", {0x7C, 0x7D, 0x7E, 0x7F, 0x80},
         {0x7C, 0x7C, 0x7E, 0x00, 0x7E, 0x01, 0x7E, 0x02, 0x7E, 0x03, 0x80, 0x8A, 0x7D}},
        {"checksum 0x7D escaped", {0x83}, {0x7C, 0x7C, 0x83, 0x7E, 0x01, 0x7D}},
        {"nothing to send", {}, {0x7C, 0x7C, 0x00, 0x7D}},
    };
    for (const StuffCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stuffed(c.request), c.frame);
    }
}

// Every byte value, in the body and as the checksum, framed by the library as
// the simulated scale frames it; and a reply the scale stuffs comes back
// whole from the library's unstuffing, its checksum accepted.
TEST(StuffFrame, AgreesWithTheScaleForEveryByteValue) {
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE("byte " + std::to_string(v));
        const uint8_t b = static_cast<uint8_t>(v);
        const Bytes request{0x85, b, 0x50};  // its checksum runs through every value too
        EXPECT_EQ(Stuffed(request), testwire::RequestFrame(request));

        // The varied byte sits inside the reply, so for 0x7C to 0x7F the frame is longer on the
        // line than after unstuffing.
        Bytes body{0x00, 0x05, b, 0x01};
        body.push_back(testwire::Checksum(body));
        Bytes frame = testwire::Frame(body);
        const int n = UnstuffReply(frame.data(), static_cast<int>(frame.size()));
        // Unstuffing works in place and keeps the framing: two leading bytes, the five of body
        // with its checksum, and the closing 0x7D make 8 whatever b is. This is an ASSERT because
        // the iterators below are computed from n.
        ASSERT_EQ(n, static_cast<int>(body.size()) + 3);
        EXPECT_EQ(Bytes(frame.begin() + 2, frame.begin() + n - 1), body);
        EXPECT_EQ(frame[static_cast<size_t>(n) - 1], 0x7D);
        EXPECT_TRUE(ReplyChecksumOk(frame.data(), n));
    }
}

// One header per row: the context it is built from, and its bytes.
struct HeaderCase {
    // In the 'J' rows file holds a letter, such as 'H', and not a number.
    int32_t mode, scale, cmd, file, record, first, selector, extra, deviceType;
    const char* password;
    Bytes header;
    Bytes frame;  // the whole frame on the line, empty when not checked
};

enum Builder { kRecord, kSpecial, kLabelRead, kLabelWrite, kNoAnswer };

// Only the special builder takes deviceType; for the other kinds it has no effect. The bytes
// returned are the first n of out, n being what the builder reports.
Bytes Build(CommandContext& cx, Builder b, int deviceType) {
    uint8_t out[16] = {};
    int n = 0;
    switch (b) {
        case kRecord: n = BuildRecordHeader(cx, out); break;
        case kSpecial: n = BuildSpecialHeader(cx, deviceType, out); break;
        case kLabelRead: n = BuildLabelHeader(cx, out); break;
        case kLabelWrite: n = BuildLabelWriteHeader(cx, out); break;
        case kNoAnswer: n = BuildNoAnswerFrame(cx, out); break;
    }
    return Bytes(out, out + n);
}

// The first header byte is the scale number, with 0x80 added for mode 'S': scale 5 gives 0x85,
// while 'T' with scale 3 gives 0x03. Record numbers go low byte first, so 300 (0x012C) is 0x2C
// 0x01, but the logo row expects the high byte as 0x00. Label commands 'W' and 'X' go out as 0x50
// and 0x51. A password packs two digits to a byte, with zeros for those absent.
TEST_F(DirectTest, HeadersOfEveryRequestKind) {
    struct Row {
        const char* name;
        Builder builder;
        HeaderCase c;
    };
    char password[] = "123456";
    const Row rows[] = {
        {"PLR record 10 scale 5 S", kRecord,
         {'S', 5, 'P', 1, 10, 0, 0, 0, 1, nullptr, {0x85, 0x00, 0x50, 0x01, 0x0A, 0x00, 0x00},
          {0x7C, 0x7C, 0x85, 0x00, 0x50, 0x01, 0x0A, 0x00, 0x00, 0x20, 0x7D}}},
        {"scale 124 T escaped address", kRecord,
         {'T', 124, 'P', 1, 0, 0, 0, 0, 1, nullptr, {0x7C, 0x00, 0x50, 0x01, 0x00, 0x00, 0x00},
          {0x7C, 0x7C, 0x7E, 0x00, 0x00, 0x50, 0x01, 0x00, 0x00, 0x00, 0x33, 0x7D}}},
        {"record 300 write with selector", kRecord,
         {'S', 2, 'Q', 1, 300, 0, 4, 0, 1, nullptr, {0x82, 0x00, 0x51, 0x01, 0x2C, 0x01, 0x04}, {}}},
        {"bloq", kSpecial,
         {'S', 5, 'J', 'H', 0, 0, 0, 255, 1, nullptr, {0x85, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0xFF}, {}}},
        {"clrgt value 2", kSpecial,
         {'T', 3, 'J', 'J', 0, 0, 0, 2, 1, nullptr, {0x03, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0x02}, {}}},
        {"clrgt on the scale converter", kSpecial,
         {'S', 5, 'J', 'J', 0, 0, 0, 2, 2, nullptr, {0x85, 0x00, 0x4A, 0x5F, 0x00, 0x00, 0x02}, {}}},
        {"pass in packed BCD", kSpecial,
         {'S', 5, 'J', 'O', 0, 0, 0, 0, 1, password, {0x85, 0x00, 0x4F, 0x12, 0x34, 0x56},
          {0x7C, 0x7C, 0x85, 0x00, 0x4F, 0x12, 0x34, 0x56, 0x90, 0x7D}}},
        {"pass shorter than six", kSpecial,
         {'S', 5, 'J', 'O', 0, 0, 0, 0, 1, const_cast<char*>("12"), {0x85, 0x00, 0x4F, 0x12, 0x00, 0x00}, {}}},
        {"pass without buffer", kSpecial,
         {'S', 5, 'J', 'O', 0, 0, 0, 0, 1, nullptr, {0x85, 0x00, 0x4F, 0x00, 0x00, 0x00}, {}}},
        {"label read 300 label 7", kLabelRead,
         {'S', 5, 'W', 47, 0, 300, 7, 0, 1, nullptr, {0x85, 0x00, 0x50, 0x2F, 0x2C, 0x01, 0x07}, {}}},
        {"logo record above 255", kLabelWrite,
         {'S', 5, 'X', 38, 0, 300, 0, 0, 1, nullptr, {0x85, 0x00, 0x51, 0x26, 0x2C, 0x00, 0x00}, {}}},
        {"label write", kLabelWrite,
         {'T', 1, 'X', 47, 0, 2, 3, 0, 1, nullptr, {0x01, 0x00, 0x51, 0x2F, 0x02, 0x00, 0x03}, {}}},
        {"no answer after clrgt", kNoAnswer,
         {'S', 5, 'j', 'j', 0, 0, 0, 2, 1, nullptr, {0x85, 0x00, 0x6A, 0x02}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HeaderCase& c = row.c;
        // A fresh context for each row keeps values of the row before from leaking into fields not
        // set here.
        cx = CommandContext{};
        cx.cMode = c.mode;
        cx.nScale = c.scale;
        cx.cCmd = c.cmd;
        cx.nFile = c.file;
        cx.nRecord = c.record;
        cx.nFirst = c.first;
        cx.nSelector = c.selector;
        cx.nExtra = c.extra;
        // One row points at a string literal, so builders may only read through this pointer.
        cx.pBuffer = const_cast<char*>(c.password);
        Bytes h = Build(cx, row.builder, c.deviceType);
        EXPECT_EQ(h, c.header);
        if (!c.frame.empty()) {
            // For the first row the header adds up to 0xE0, hence the 0x20 before the closing
            // 0x7D.
            EXPECT_EQ(Stuffed(h), c.frame);
        }
    }
}

}  // namespace

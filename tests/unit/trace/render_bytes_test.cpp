// SPDX-License-Identifier: MIT
// Readable text of frame bytes, and the lines of communication error flags.
#include <string>
#include <vector>

#include "trace_fixture.h"

namespace tracetest {
namespace {

using RenderBytesTest = TraceTest;

// Checks the text RenderBytes makes of frame bytes and the line TraceCommErrors queues for a set
// of error flags. Render calls it with a buffer 8 characters longer than the cap it passes,
// prefilled with '#', so that a write past the cap is caught as well as the text returned. Tests
// pick the style through LinkSettings.deviceType before they call: 0 gives gateway text, while the
// 1 and 2 used here give direct hex text. The error lines are read back through the fixture's
// Seen.
std::string Render(const std::vector<uint8_t>& bytes, size_t cap) {
    std::vector<char> out(cap + 8, '#');
    RenderBytes(bytes.data(), out.data(), static_cast<int>(bytes.size()), cap);
    for (size_t i = cap; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "written past cap " << cap;
    return std::string(out.data());
}

TEST_F(RenderBytesTest, DirectAndGatewayTexts) {
    struct Row {
        int deviceType;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Direct text names 0x7C, 0x7D and 0x7E and writes other bytes as two hex digits, each piece
    // with a space after it. Gateway text names control bytes such as 0x02, drops 0x00 and passes
    // the rest through, 0xE9 included.
    const Row rows[] = {
        {1, {}, ""},
        {0, {}, ""},
        {1, {0x7C, 0x0A, 0x7D}, "[STXL] 0a [ETXL] "},
        {2, {0x02, 0xFF, 0x7E, 0x00, 0x41}, "02 ff [XDLE] 00 41 "},
        {0, {0x02, 0x41, 0x03}, "[STX]A[ETX]"},
        {0, {0x06, 0x0D, 0x0A, 0x7C, 0x7D, 0x7E}, "[ACK][CR][LF]|}~"},
        {0, {0x41, 0x00, 0x42, 0xE9}, "AB\xE9"},
    };
    for (const Row& row : rows) {
        LinkSettings.deviceType = row.deviceType;
        EXPECT_EQ(Render(row.bytes, RenderBytesRoom(static_cast<int>(row.bytes.size()))), row.text)
            << "device type " << row.deviceType;
    }
}

TEST_F(RenderBytesTest, NegativeCountYieldsEmptyText) {
    const uint8_t b[] = {0x41};
    // Filled beforehand, so an empty result proves that the terminator was written.
    char out[8] = "xxxxxxx";
    RenderBytes(b, out, -4, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(RenderBytesTest, LongInputIsCutAtAWholeByte) {
    struct Row {
        int deviceType;
        uint8_t byte;
        const char* piece;
    };
    // The pieces are 7, 3, 5 and 1 characters long, so the caps below fall at different places
    // within a piece.
    const Row rows[] = {{1, 0x7C, "[STXL] "}, {1, 0x30, "30 "}, {0, 0x02, "[STX]"}, {0, 'A', "A"}};
    std::vector<uint8_t> bytes(1000);
    for (const Row& row : rows) {
        LinkSettings.deviceType = row.deviceType;
        std::fill(bytes.begin(), bytes.end(), row.byte);
        for (size_t cap : {1u, 2u, 4u, 9u, 64u, 255u}) {
            std::string text = Render(bytes, cap);
            ASSERT_LT(text.size(), cap);
            // Below 4 there is no room for the three dots and the terminator, so only the length
            // is checked.
            if (cap < 4) continue;
            ASSERT_EQ(text.substr(text.size() - 3), "...");
            std::string body = text.substr(0, text.size() - 3);
            size_t pieceLength = strlen(row.piece);
            // With "30 " and a cap of 9, the dots and terminator leave 5 characters, so one piece
            // fits and the text is "30 ...". A piece of 7 does not fit there at all, and the body
            // is empty.
            ASSERT_EQ(body.size() % pieceLength, 0u) << "cut inside a byte, cap " << cap;
            for (size_t i = 0; i < body.size(); i += pieceLength) EXPECT_EQ(body.substr(i, pieceLength), row.piece);
        }
        // With the room it asks for, nothing is cut.
        std::string whole = Render(bytes, RenderBytesRoom(1000));
        EXPECT_EQ(whole.size(), 1000 * strlen(row.piece));
    }
}

// Gateway bytes may take one character or none, less than the cut mark: a
// text that fits is whole even where no room for the mark is left.
TEST_F(RenderBytesTest, GatewayTextThatFitsIsWhole) {
    struct Row {
        std::vector<uint8_t> bytes;
        size_t cap;
        const char* text;
    };
    // Three letters and the terminator just fill a cap of 4, while a fourth letter forces the cut
    // and leaves only the dots. Zero bytes take no room, so five bytes can fit a cap of 2.
    const Row rows[] = {
        {{'A', 'B', 'C'}, 4, "ABC"},
        {{'A', 'B'}, 3, "AB"},
        {{'A', 0, 0, 0, 0}, 2, "A"},
        {{0x02, 'A', 0x03}, 12, "[STX]A[ETX]"},
        {{'A', 'B', 'C', 'D'}, 4, "..."},
        {{'A', 'B', 'C', 'D', 'E'}, 5, "A..."},
    };
    LinkSettings.deviceType = 0;
    for (const Row& row : rows) EXPECT_EQ(Render(row.bytes, row.cap), row.text) << "cap " << row.cap;
}

TEST_F(RenderBytesTest, CommErrorLines) {
    // Bits without a name are gathered into a number: 0x0048 is CE_FRAME plus 0x0040. No bits at
    // all still gives a text.
    const struct {
        uint32_t errors;
        const char* text;
    } rows[] = {
        {0x0001, "<CE_RXOVER>"}, {0x0002, "<CE_OVERRUN>"}, {0x0004, "<CE_RXPARITY>"},
        {0x0008, "<CE_FRAME>"},  {0x0010, "<CE_BREAK>"},   {0x0100, "<CE_TXFULL>"},
        {0x0200, "<CE_PTO>"},    {0x0400, "<CE_IOE>"},     {0x0800, "<CE_DNS>"},
        {0x1000, "<CE_OOP>"},    {0x8000, "<CE_MODE>"},
        {0x0009, "<CE_RXOVER><CE_FRAME>"}, {0x0048, "<CE_FRAME><CE 0x0040>"}, {0, "<CE 0x0000>"},
    };
    SetFlags(1, 0, 0, 1);
    for (const auto& row : rows) {
        size_t before = Seen().size();
        TraceCommErrors(row.errors);
        // One call queues one line, even when several flags are set.
        ASSERT_EQ(Seen().size(), before + 1);
        std::string line = Seen().back();
        std::string tail = std::string("09:05:03,007| E|1|IO        |     ") + row.text + "\r\n";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
    // The errors flag alone decides: with the other three on, nothing is queued.
    SetFlags(1, 1, 1, 0);
    size_t before = Seen().size();
    TraceCommErrors(0x0008);
    EXPECT_EQ(Seen().size(), before);
}

}  // namespace
}  // namespace tracetest

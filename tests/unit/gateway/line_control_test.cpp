// SPDX-License-Identifier: MIT
// ifack, the line selection and the line analysis request against a scripted
// box.
#include <cstring>

#include "gateway/line_control.h"
#include "gateway_fixture.h"

namespace {

// The scale numbers stand on both sides of each change of line: 0 to 9 give P, 10 to 18 Q, 19 to
// 28 R, and 29 to 99 S. The last two digits are the sum of the six characters before them modulo
// 100: for E0000P that is 69 + 192 + 80 = 341, so 41.
TEST_F(GatewayTest, SetLinPicksTheLineOfTheScale) {
    struct Row {
        int32_t scale;
        const char* frame;
    } const rows[] = {{0, "E0000P41"}, {9, "E0000P41"}, {10, "E0000Q42"}, {18, "E0000Q42"},
                      {19, "E0000R43"}, {28, "E0000R43"}, {29, "E0000S44"}, {99, "E0000S44"}};
    box.respond = [](const Bytes&, int) { return Bytes{0x06}; };
    for (const Row& r : rows) {
        box.writes.clear();
        EXPECT_EQ(SetLin(cx, port, r.scale), 0) << r.scale;
        ASSERT_EQ(box.writes.size(), 1u);
        EXPECT_EQ(box.writes[0], Cat11(r.frame)) << r.scale;
    }
}

// Only the first byte of a reply counts: in the second row the ACK behind the NAK is passed over,
// and the next probe goes out after 300 ms. With no reply four probes run out, 4 x 300 = 1200 ms,
// and the result is 3.
TEST_F(GatewayTest, IFackProbesUntilTheFirstByteIsAnAck) {
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        int32_t result;
        size_t probes;
        uint64_t waitedMs;
    } const rows[] = {
        {"ACK at once", {{0x06}}, 0, 1, 0},
        {"NAK then ACK waits for the time-out", {{0x15, 0x06}, {0x06}}, 0, 2, 300},
        {"silent box", {}, 3, 4, 1200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptying writes also restarts k at 0, since the box takes k from the number of writes.
        box.writes.clear();
        std::vector<Bytes> replies = r.replies;
        box.respond = [replies](const Bytes&, int k) {
            return k < static_cast<int>(replies.size()) ? replies[static_cast<size_t>(k)] : Bytes{};
        };
        const uint64_t start = clock.ms;
        EXPECT_EQ(ExeIFack(cx, port), r.result);
        EXPECT_EQ(box.writes.size(), r.probes);
        for (const Bytes& w : box.writes) EXPECT_EQ(w, Bytes{0x05});
        EXPECT_EQ(clock.ms - start, r.waitedMs);
    }
}

TEST_F(GatewayTest, RefusedWithoutASerialLink) {
    port.ethernetInUse = 1;
    EXPECT_EQ(ExeIFack(cx, port), 11114);
    EXPECT_EQ(SetLin(cx, port, 3), 11114);
    char out[kMaxAnalysisText];
    EXPECT_EQ(EnviaAnalinVAND(cx, port, out), 11114);
    port.ethernetInUse = 0;
    port.portOpen = 0;
    EXPECT_EQ(ExeIFack(cx, port), 2);
    EXPECT_TRUE(box.writes.empty());
}

// The limit counts the whole reply: 2 bytes for CR LF, 122 characters and the EOT make 125 and
// pass, while 130 characters make 133 and give 8.
TEST_F(GatewayTest, AnalysisReplyRules) {
    const std::string text = "L1:05 s3p1\r\nL2:12 s0p0\r\n";
    struct Row {
        const char* name;
        Bytes reply;
        int32_t result;
        std::string out;
    } const rows[] = {
        {"CR LF, text, EOT", B("\r\n" + text + "\x04"), 0, text + "\x04"},
        {"without the leading CR LF", B(text + "\x04"), 8, ""},
        {"longer than 125 bytes", B("\r\n" + std::string(130, 'x') + "\x04"), 8, ""},
        {"exactly 125 bytes", B("\r\n" + std::string(122, 'x') + "\x04"), 0, std::string(122, 'x') + "\x04"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        const Bytes reply = r.reply;
        box.respond = [reply](const Bytes&, int) { return reply; };
        char out[kMaxAnalysisText + 8];
        // The fill holds no zero, so reading out as a string relies on the call ending the text
        // itself.
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(EnviaAnalinVAND(cx, port, out), r.result);
        EXPECT_EQ(box.writes.at(0), Cat11("E0000a58"));
        if (r.result == 0) {
            EXPECT_EQ(std::string(out), r.out);
        }
        EXPECT_EQ(static_cast<uint8_t>(out[kMaxAnalysisText]), 0x55);  // nothing past the text
    }
}

}  // namespace

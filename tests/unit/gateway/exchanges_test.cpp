// SPDX-License-Identifier: MIT
// The gateway exchanges against a scripted box: what goes on the wire, what
// reaches the caller's buffer, and the result of every ending.
#include <cstring>
#include <utility>

#include "vanddll.h"
#include "gateway/gateway_codec.h"
#include "gateway/gateway_exchanges.h"
#include "gateway/gateway_flows.h"
#include "gateway_fixture.h"
#include "records/record_layout.h"
#include "support/trace_flags.h"
#include "trace/trace.h"

namespace {

const Bytes kAckByte{0x06};
const Bytes kNakByte{0x15};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        for (uint8_t b : p) out.push_back(b);
    return out;
}

// What the box sends after the library's k-th write (nothing past the list).
std::function<Bytes(const Bytes&, int)> Replies(std::vector<Bytes> replies) {
    return [replies](const Bytes&, int k) { return k < static_cast<int>(replies.size()) ? replies[k] : Bytes{}; };
}

// PLU lines as the box sends them: the name in the scale's code page (0x82
// is e acute there, 0xE9 on the PC).
const std::string kLine1 = "S 05 000001 1 1 CAF\x82                     001250 05 00000199 2 1 1 1";
const std::string kLine2 = "S 05 000002 1 1 TEA                      000300 05 00000199 2 1 1 1";
std::string Ansi(std::string line) {
    for (char& c : line)
        if (c == '\x82') c = '\xE9';
    return line;
}

class ExchangeTest : public GatewayTest {
protected:
    void Read() {
        cx.cCmd = 'P';
        cx.nFile = 1;
        cx.pLayout = FindRecordLayout(1);
        cx.cMode = 'S';
        cx.nScale = 5;
        cx.nFirst = 1;
        cx.nLast = 2;
        std::snprintf(cx.szFile, sizeof cx.szFile, "22");
        std::memset(buffer, 0, sizeof buffer);
        cx.pBuffer = buffer;
    }
    Bytes Request() {
        CommandContext copy = cx;
        uint8_t f[kOrderBufferSize];
        return Bytes(f, f + BuildVandRequest(copy, f));
    }
    Bytes RecordOut(const std::string& line) {
        uint8_t f[kOrderBufferSize];
        return Bytes(f, f + BuildVandRecordFrame(cx, f, line.data(), static_cast<int>(line.size()), "\r\n"));
    }
    Bytes EndOut() {
        uint8_t f[16];
        return Bytes(f, f + BuildVandEndFrame(f));
    }
    char buffer[8192];
};

TEST_F(ExchangeTest, ReadEndings) {
    const Bytes f1 = RecordFrame(kLine1), f2 = RecordFrame(kLine2), bad = RecordFrame(kLine2, 1);
    const std::string both = Ansi(kLine1) + "\r\n" + kLine2 + "\r\n";
    const std::string first = Ansi(kLine1) + "\r\n";
    const Bytes overlong = Cat({{0x02}, Bytes(1100, 'A'), {0x03}});
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        int32_t result;
        std::vector<char> written;  // 'R' request, 'A' ACK, 'N' NAK
        std::string text;
    };
    const Row rows[] = {
        {"two records and the end", {Cat({kAckByte, f1}), f2, EotFrame()}, 0, {'R', 'A', 'A', 'A'}, both},
        {"fourth NAK", {kNakByte, kNakByte, kNakByte, kNakByte}, 8, {'R', 'R', 'R', 'R'}, ""},
        {"three NAKs, then good", {kNakByte, kNakByte, kNakByte, Cat({kAckByte, f1}), EotFrame()}, 0,
         {'R', 'R', 'R', 'R', 'A', 'A'}, first},
        {"a NAK after a record: the read starts over and takes the record once",
         {Cat({kAckByte, f1}), kNakByte, Cat({kAckByte, f1}), f2, EotFrame()}, 0, {'R', 'A', 'R', 'A', 'A', 'A'}, both},
        {"a time-out after a record: the same", {Cat({kAckByte, f1}), {}, Cat({kAckByte, f1}), f2, EotFrame()}, 0,
         {'R', 'A', 'R', 'A', 'A', 'A'}, both},
        {"a frame cut off before its ETX gives way to the next STX",
         {Cat({kAckByte, Bytes(f1.begin(), f1.end() - 1)}), Cat({kAckByte, f1}), f2, EotFrame()}, 0,
         {'R', 'R', 'A', 'A', 'A'}, both},
        {"a record frame come twice is passed over unanswered", {Cat({kAckByte, f1}), Cat({f1, f2}), EotFrame()}, 0,
         {'R', 'A', 'A', 'A'}, both},
        {"bad check digits answered with NAK", {Cat({kAckByte, bad}), f1, EotFrame()}, 0, {'R', 'N', 'A', 'A'},
         first},
        {"fourth bad frame; the record before it stays", {Cat({kAckByte, f1}), bad, bad, bad, bad}, 6,
         {'R', 'A', 'N', 'N', 'N'}, first},
        {"silent box: retries + 1 requests", {}, 3, {'R', 'R', 'R', 'R'}, ""},
        {"noise between frames", {Cat({kAckByte, B("zz\r"), f1}), Cat({B("q"), EotFrame()})}, 0, {'R', 'A', 'A'},
         first},
        {"frame longer than the receive buffer", {Cat({kAckByte, overlong}), f1, EotFrame()}, 0,
         {'R', 'N', 'A', 'A'}, first},
        {"a line longer than any record's", {Cat({kAckByte, RecordFrame(std::string(200, 'x'))}), f1, EotFrame()}, 0,
         {'R', 'N', 'A', 'A'}, first},
        {"endless frame times out", {Cat({kAckByte, {0x02}, Bytes(3000, 'A')})}, 3, {'R', 'R', 'R', 'R'}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(r.replies);
        Read();
        const Bytes request = Request();
        EXPECT_EQ(wrimodr(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        std::vector<char> kinds;
        for (const Bytes& w : box.writes) kinds.push_back(w == request ? 'R' : w == kAckByte ? 'A' : w == kNakByte ? 'N' : '?');
        EXPECT_EQ(kinds, r.written);
        EXPECT_EQ(std::string(buffer), r.text);
    }
}

TEST_F(ExchangeTest, ReadIntoTheLibrarysOwnAreaKeepsToItsRoom) {
    box.respond = Replies({Cat({kAckByte, RecordFrame(kLine1)}), RecordFrame(kLine2), EotFrame()});
    Read();
    std::memset(buffer, 0x55, sizeof buffer);
    const int room = static_cast<int>(kLine1.size()) + 2 + 1 + 10;  // one line, CR LF and NUL, not two
    cx.pBufferEnd = buffer + room;
    const Bytes request = Request();
    EXPECT_EQ(wrimodr(cx, port, request.data(), static_cast<int>(request.size())), 0);
    EXPECT_EQ(std::string(buffer), Ansi(kLine1) + "\r\n");
    for (int i = static_cast<int>(kLine1.size()) + 3; i < room + 64; ++i) ASSERT_EQ(buffer[i], 0x55) << i;
}

TEST_F(ExchangeTest, WridirEventEndsTheWait) {
    Read();
    plat::eventSet(LinkSettings.wridirEvent);
    box.respond = [](const Bytes&, int) {
        plat::eventSet(LinkSettings.wridirEvent);
        return Bytes{};
    };
    const Bytes request = Request();
    EXPECT_EQ(wrimodr(cx, port, request.data(), static_cast<int>(request.size())), 4);
    EXPECT_EQ(box.writes.size(), 1u);
}

TEST_F(ExchangeTest, WriteSendsALineAfterEachAck) {
    const std::string l113(113, 'x'), l114(114, 'y');
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // record frames between request and end frame
        bool ended;                      // the end frame went out
        int32_t result;
        int acks;                        // ACKs the box gives (after each write)
    };
    const Row rows[] = {
        {"three lines", "LN1\r\nLN2\r\nLN3\r\n", {"LN1", "LN2", "LN3"}, true, 0, 5},
        {"empty first line", "\r\nLN2\r\n", {}, true, 0, 2},
        {"a line shorter than 5 characters ends the write", "LN1\r\nL2\r\nLN3\r\n", {"LN1"}, true, 0, 3},
        {"last line without its end", "LN1\r\nLINE5", {"LN1", "LINE5"}, true, 0, 4},
        {"a last line of 4 characters ends the write", "LN1\r\nLINE", {"LN1"}, true, 0, 3},
        {"a lone LF ends a line", "LINE\nLN2\r\n", {"LINE", "LN2"}, true, 0, 4},
        {"113 characters travel, 114 end the write", l113 + "\r\n" + l114 + "\r\n", {l113}, true, 0, 3},
        {"box silent after the first ACK", "LN1\r\n", {"LN1", "LN1", "LN1", "LN1"}, false, 3, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(std::vector<Bytes>(static_cast<size_t>(r.acks), kAckByte));
        Read();
        cx.cCmd = 'Q';
        cx.pLayout = nullptr;
        std::string text = r.text;
        cx.pBuffer = &text[0];
        const Bytes request = Request();
        EXPECT_EQ(wrimodw(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        std::vector<Bytes> expected{request};
        for (const std::string& l : r.lines) expected.push_back(RecordOut(l));
        if (r.ended) expected.push_back(EndOut());
        EXPECT_EQ(box.writes, expected);
        EXPECT_EQ(text, r.text);  // the caller's text is read, never written
    }
}

// A line the Direct write would refuse is not sent to the box either: the
// write ends with the end frame there and returns the line's code. Lines for
// another scale are the box's to pass over, whatever they hold.
TEST_F(ExchangeTest, WriteRefusesALineWhoseFieldDoesNotFit) {
    struct Seen final : LineObserver {
        void OnLine(const char*, size_t, LineOutcome outcome, int32_t code) override {
            lines.emplace_back(outcome, code);
        }
        std::vector<std::pair<LineOutcome, int32_t>> lines;
    };
    const std::string good = Ansi(kLine1);
    const std::string badPrice = good.substr(0, 41) + "00X250" + good.substr(47);
    const std::string otherScale = "S 06" + badPrice.substr(4);
    const std::string cut = kLine2.substr(0, 50);
    struct Row {
        const char* name;
        std::string second;
        bool sent;  // the second line went out
        int32_t result;
    };
    const Row rows[] = {
        {"a letter in the price", badPrice, false, VANDDLL_E_BAD_FIELD},
        {"a line cut short", cut, false, VANDDLL_E_SHORT_LINE},
        {"another scale's line", otherScale, true, VANDDLL_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(std::vector<Bytes>(5, kAckByte));
        Read();
        cx.cCmd = 'Q';
        cx.nLast = 3;
        std::string text = good + "\r\n" + r.second + "\r\n" + kLine2 + "\r\n";
        cx.pBuffer = &text[0];
        Seen seen;
        cx.lineObserver = &seen;
        const Bytes request = Request();
        EXPECT_EQ(wrimodw(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        cx.lineObserver = nullptr;
        std::vector<Bytes> expected{request, RecordOut(good)};
        if (r.sent) {
            expected.push_back(RecordOut(r.second));
            expected.push_back(RecordOut(kLine2));
        }
        expected.push_back(EndOut());
        EXPECT_EQ(box.writes, expected);
        ASSERT_EQ(seen.lines.size(), r.sent ? 3u : 2u);
        EXPECT_EQ(seen.lines[0], std::make_pair(LineOutcome::Sent, VANDDLL_OK));
        EXPECT_EQ(seen.lines[1], std::make_pair(r.sent ? LineOutcome::Sent : LineOutcome::Refused, r.result));
    }
}

class SpecialTest : public ExchangeTest {
protected:
    void Special(int code, int extra = 0) {
        cx.cCmd = 'J';
        cx.nFile = code;
        cx.nExtra = extra;
        cx.cMode = 'S';
        cx.nScale = 5;
        cx.pBuffer = password_;
    }
    char password_[7] = "123456";
};

TEST_F(SpecialTest, PasswordEndsOnStxAndStaysOutOfTheTrace) {
    std::vector<std::string> lines;
    SetTraceObserver([](const char* m, void* self) { static_cast<std::vector<std::string>*>(self)->push_back(m); },
                     &lines);
    SetAllTraceFlags(1);
    box.respond = Replies({Cat({B("zz"), {0x02}, B("123456"), {0x03}})});
    Special('O');
    EXPECT_EQ(ExeBVandCommand(cx, port), 0);
    SetAllTraceFlags(0);
    SetTraceObserver(nullptr, nullptr);
    ASSERT_EQ(box.writes.size(), 1u);
    EXPECT_EQ(S(box.writes[0]), "\x02" "BOS 0512345670\x03");  // the wire keeps the password
    bool framed = false;
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("123456"), std::string::npos) << l;
        // The check digits would give the password away as well.
        if (l.find("[STX]BOS 05** ** ** ** ** ** ** ** [ETX]") != std::string::npos) framed = true;
    }
    EXPECT_TRUE(framed);
}

TEST_F(SpecialTest, ClearIsConfirmedAndASilentBoxTimesOut) {
    box.respond = Replies({{0x02}});
    Special('J', 9);  // a value above 7 goes out as 0
    EXPECT_EQ(ExeBVandCommand(cx, port), 0);
    ASSERT_EQ(box.writes.size(), 2u);
    EXPECT_EQ(S(box.writes[0]).substr(0, 14), "\x02" "BJC1040005000");
    EXPECT_EQ(S(box.writes[1]).substr(0, 14), "\x02" "BjC1040005000");

    box.writes.clear();
    box.respond = nullptr;
    Special('H', 255);
    EXPECT_EQ(ExeBVandCommand(cx, port), 3);
    EXPECT_EQ(box.writes.size(), 4u);
}

TEST_F(SpecialTest, LabelReadCollectsTextAndAWriteLeavesItsText) {
    box.respond = Replies({Cat({B("LABEL 12"), {0x01}, B("AB"), {0x03}, B("late")})});
    Read();
    cx.cCmd = 'W';
    cx.nFile = 47;
    EXPECT_EQ(ExeLVandCommand(cx, port, nullptr), 0);
    EXPECT_EQ(std::string(buffer), "LABEL 12AB");

    box.writes.clear();
    box.respond = Replies({B("OK\x03")});
    cx.cCmd = 'X';
    const std::string text = "ROW\r\n";
    EXPECT_EQ(ExeLVandCommand(cx, port, text.c_str()), 0);
    EXPECT_EQ(text, "ROW\r\n");
    EXPECT_EQ(ExeLVandCommand(cx, port, std::string(kMaxVandLabelText + 1, 'x').c_str()), 25);
}

}  // namespace

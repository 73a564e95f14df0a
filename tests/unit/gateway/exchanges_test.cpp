// SPDX-License-Identifier: MIT
// The gateway exchanges against a scripted box: what goes on the wire, what
// reaches the caller's buffer, and the result of every ending.
#include <cstring>
#include <map>
#include <set>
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
    // The list is captured by value, so the function may outlive the vector it was made from. Each
    // write of the library advances k, whether it is a request, an ACK or a NAK, and a k past the
    // list means silence.
    return [replies](const Bytes&, int k) { return k < static_cast<int>(replies.size()) ? replies[k] : Bytes{}; };
}

// PLU lines as the box sends them: the name in the scale's code page (0x82
// is e acute there, 0xE9 on the PC).
const std::string kLine1 = "S 05 000001 1 1 CAF\x82                     001250 05 00000199 2 1 1 1";
// The name has no accent, so this line reads the same on the wire and in the caller's buffer.
const std::string kLine2 = "S 05 000002 1 1 TEA                      000300 05 00000199 2 1 1 1";
// Gives the text a caller should see for a line from the box. It changes 0x82 only, the one
// accented character these lines use.
std::string Ansi(std::string line) {
    for (char& c : line)
        if (c == '\x82') c = '\xE9';
    return line;
}

class ExchangeTest : public GatewayTest {
protected:
    // Fills the context for a read of records 1 to 2 of file 1 from scale 5. Tests call it again
    // before each run and then change what differs, for instance the command letter for a write.
    void Read() {
        cx.cCmd = 'P';
        cx.nFile = 1;
        cx.pLayout = FindRecordLayout(1);
        cx.cMode = 'S';
        cx.nScale = 5;
        cx.nFirst = 1;
        cx.nLast = 2;
        std::snprintf(cx.szFile, sizeof cx.szFile, "22");
        // A read that delivers nothing must leave an empty string, so text of the run before has
        // to go.
        std::memset(buffer, 0, sizeof buffer);
        cx.pBuffer = buffer;
    }
    Bytes Request() {
        // The builder gets a copy, so that a change it makes to the context cannot reach the
        // exchange under test.
        CommandContext copy = cx;
        uint8_t f[kOrderBufferSize];
        return Bytes(f, f + BuildVandRequest(copy, f));
    }
    // Builds the frame expected for a line. It converts by the layout in the context, so pLayout
    // must be the one the write itself will use.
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
    // The last frame has check digits that are one too high.
    const Bytes f1 = RecordFrame(kLine1), f2 = RecordFrame(kLine2), bad = RecordFrame(kLine2, 1);
    const std::string both = Ansi(kLine1) + "\r\n" + kLine2 + "\r\n";
    const std::string first = Ansi(kLine1) + "\r\n";
    const Bytes overlong = Cat({{0x02}, Bytes(1100, 'A'), {0x03}});
    // Lines cut short inside their name; a line of scale 6; records 3 to 6,
    // past the range of 1 to 2.
    const std::string short1 = kLine1.substr(0, 20), short2 = kLine2.substr(0, 20);
    const Bytes other = RecordFrame("S 06" + kLine1.substr(4));
    // Puts the number into columns 5 to 10 of the second line. The five fixed zeros leave room for
    // a single digit, so r must stay below 10.
    auto record = [](int r) { return RecordFrame(kLine2.substr(0, 5) + "00000" + std::to_string(r) + kLine2.substr(11)); };
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        int32_t result;
        std::vector<char> written;  // 'R' request, 'A' ACK, 'N' NAK
        std::string text;
    };
    // Entry k of replies follows write k. In the first row the request brings the ACK and record
    // 1, the first ACK brings record 2, the second brings the end frame, and the third ACK answers
    // that end. Refusals come three at most: the fourth fault of a kind ends the read, so four bad
    // frames leave only three NAKs.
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
        {"the end frame of an attempt before, come late, is not the end of the next",
         {Cat({kAckByte, f1}), {}, Cat({EotFrame(), kAckByte, f1}), f2, EotFrame()}, 0,
         {'R', 'A', 'R', 'A', 'A', 'A'}, both},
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
        {"lines shorter than their layout keep their CR LF",
         {Cat({kAckByte, RecordFrame(short1)}), RecordFrame(short2), EotFrame()}, 0, {'R', 'A', 'A', 'A'},
         Ansi(short1) + "\r\n" + short2 + "\r\n"},
        {"a line of another scale is refused and comes again", {Cat({kAckByte, other}), f1, f2, EotFrame()}, 0,
         {'R', 'N', 'A', 'A', 'A'}, both},
        {"the fourth line of another scale ends the read", {Cat({kAckByte, other}), other, other, other}, 17,
         {'R', 'N', 'N', 'N'}, ""},
        {"records past the range: three answered and dropped, the fourth ends the read",
         {Cat({kAckByte, f1}), f2, record(3), record(4), record(5), record(6), EotFrame()}, 18,
         {'R', 'A', 'A', 'A', 'A', 'A'}, both},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(r.replies);
        Read();
        const Bytes request = Request();
        EXPECT_EQ(wrimodr(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        std::vector<char> kinds;
        // A write that is none of the three known kinds becomes '?' and fails the comparison, so
        // the order below accounts for everything sent.
        for (const Bytes& w : box.writes) kinds.push_back(w == request ? 'R' : w == kAckByte ? 'A' : w == kNakByte ? 'N' : '?');
        EXPECT_EQ(kinds, r.written);
        // Records accepted before a failure stay in the buffer, ended by a zero, even when the
        // result is not 0.
        EXPECT_EQ(std::string(buffer), r.text);
    }
}

TEST_F(ExchangeTest, ReadIntoTheLibrarysOwnAreaKeepsToItsRoom) {
    box.respond = Replies({Cat({kAckByte, RecordFrame(kLine1)}), RecordFrame(kLine2), EotFrame()});
    Read();
    // The filler has to follow Read, which clears the buffer, and it makes each byte written too
    // far visible.
    std::memset(buffer, 0x55, sizeof buffer);
    const int room = static_cast<int>(kLine1.size()) + 2 + 1 + 10;  // one line, CR LF and NUL, not two
    // The room ends ten bytes after the first line's terminator, too few for record 2. That record
    // is dropped whole, and the read still returns 0.
    cx.pBufferEnd = buffer + room;
    const Bytes request = Request();
    EXPECT_EQ(wrimodr(cx, port, request.data(), static_cast<int>(request.size())), 0);
    EXPECT_EQ(std::string(buffer), Ansi(kLine1) + "\r\n");
    // The check starts behind the line, its CR LF and the zero, and runs 64 bytes past the end of
    // the room.
    for (int i = static_cast<int>(kLine1.size()) + 3; i < room + 64; ++i) ASSERT_EQ(buffer[i], 0x55) << i;
}

TEST_F(ExchangeTest, WridirEventEndsTheWait) {
    Read();
    // An event already set before the call does not keep the request from going out. The one set
    // during the answer ends the wait with 4, and the request is not repeated.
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
    // 113 characters is the longest line that travels; one more ends the write with its own result
    // code.
    const std::string l113(113, 'x'), l114(114, 'y');
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // record frames between request and end frame
        bool ended;                      // the end frame went out
        int32_t result;
        // Three lines need five: one for the request, one per line and one for the end frame.
        int acks;                        // ACKs the box gives (after each write)
    };
    // The minimum of 5 characters includes the line end. LN1 with CR LF has exactly 5, and LINE
    // with a lone LF has 5 as well, but L2 with CR LF has 4 and ends the write. A short line ends
    // it normally, with the end frame and result 0.
    const Row rows[] = {
        {"three lines", "LN1\r\nLN2\r\nLN3\r\n", {"LN1", "LN2", "LN3"}, true, 0, 5},
        {"empty first line", "\r\nLN2\r\n", {}, true, 0, 2},
        {"a line shorter than 5 characters ends the write", "LN1\r\nL2\r\nLN3\r\n", {"LN1"}, true, 0, 3},
        {"last line without its end", "LN1\r\nLINE5", {"LN1", "LINE5"}, true, 0, 4},
        {"a last line of 4 characters ends the write", "LN1\r\nLINE", {"LN1"}, true, 0, 3},
        {"a lone LF ends a line", "LINE\nLN2\r\n", {"LINE", "LN2"}, true, 0, 4},
        {"113 characters travel, 114 end the write", l113 + "\r\n" + l114 + "\r\n", {l113}, true,
         VANDDLL_E_LINE_TOO_LONG, 3},
        {"box silent after the first ACK", "LN1\r\n", {"LN1", "LN1", "LN1", "LN1"}, false, 3, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(std::vector<Bytes>(static_cast<size_t>(r.acks), kAckByte));
        Read();
        cx.cCmd = 'Q';
        // Without a layout the short test lines pass as records and no character is converted.
        // With the PLU layout a line cut short is refused.
        cx.pLayout = nullptr;
        std::string text = r.text;
        cx.pBuffer = &text[0];
        const Bytes request = Request();
        EXPECT_EQ(wrimodw(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        // The order matters as much as the content: request, lines, then the end frame, which is
        // missing when the box falls silent in the middle.
        std::vector<Bytes> expected{request};
        for (const std::string& l : r.lines) expected.push_back(RecordOut(l));
        if (r.ended) expected.push_back(EndOut());
        EXPECT_EQ(box.writes, expected);
        EXPECT_EQ(text, r.text);  // the caller's text is read, never written
    }
}

// A line the Direct write would refuse is not sent to the box either: the
// write ends with the end frame there and returns the line's code. Lines for
// another scale are the box's to pass over, whatever they hold: they go out,
// and are reported skipped.
TEST_F(ExchangeTest, WriteRefusesALineWhoseFieldDoesNotFit) {
    // Records outcome and code of each reported line, in order. The context holds only a pointer
    // to it, so that pointer is cleared before the object goes out of scope.
    struct Seen final : LineObserver {
        void OnLine(const char*, size_t, LineOutcome outcome, int32_t code) override {
            lines.emplace_back(outcome, code);
        }
        std::vector<std::pair<LineOutcome, int32_t>> lines;
    };
    const std::string good = Ansi(kLine1);
    // Columns 41 to 46 hold the price 001250, and the letter makes the field invalid without
    // changing the line's length.
    const std::string badPrice = good.substr(0, 41) + "00X250" + good.substr(47);
    // The bad price is kept here on purpose: the line must go out all the same, because the fields
    // of another scale's line are not checked.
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
        // The refused line is reported, but the one after it is never reached, so only two reports
        // arrive instead of three.
        ASSERT_EQ(seen.lines.size(), r.sent ? 3u : 2u);
        EXPECT_EQ(seen.lines[0], std::make_pair(LineOutcome::Sent, VANDDLL_OK));
        // The box passes over another scale's line: it goes out, and stores nothing.
        EXPECT_EQ(seen.lines[1], std::make_pair(r.sent ? LineOutcome::Skipped : LineOutcome::Refused, r.result));
        if (r.sent) {
            EXPECT_EQ(seen.lines[2], std::make_pair(LineOutcome::Sent, VANDDLL_OK));
        }
    }
}

// What a write's observer hears of each line.
struct HeardLine {
    std::string line;
    LineOutcome outcome;
    int32_t code;
    bool operator==(const HeardLine& o) const { return line == o.line && outcome == o.outcome && code == o.code; }
};
// GoogleTest finds this function by its name and uses it to print the values when a comparison
// fails.
void PrintTo(const HeardLine& h, std::ostream* os) {
    *os << h.line << ':' << static_cast<int>(h.outcome) << ':' << h.code;
}
class Heard final : public LineObserver {
public:
    // Drops the line end, so that the expected lists can name a line by its text alone.
    void OnLine(const char* line, size_t length, LineOutcome outcome, int32_t code) override {
        std::string text(line, length);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        lines.push_back({text, outcome, code});
    }
    std::vector<HeardLine> lines;
};

// A line counts as sent on the box's answer to its own frame only: an answer
// that comes twice, a late one or a run of them is not taken for the next
// frame's. The box below stores a line when it says so, whatever it answers.
TEST_F(ExchangeTest, WriteTakesALineOnlyOnTheAnswerToItsOwnFrame) {
    // What the box does on one frame: bytes sent at once, bytes that arrive after a delay, and
    // whether it stored the frame. Keeping the last apart from the ACKs lets a script send ACKs
    // for a line it did not store.
    struct Answer {
        Bytes now;
        std::vector<std::pair<unsigned, Bytes>> later;  // ms after the frame, bytes
        bool stores = true;
    };
    const Answer ack{kAckByte, {}, true};
    const Answer nak{kNakByte, {}, false};
    // Ten ACKs at once with nothing stored: an exchange that took the first of them would report a
    // line as sent that the box does not have.
    const Answer storm{Bytes(10, 0x06), {}, false};
    std::vector<std::pair<unsigned, Bytes>> trickle;  // one ACK a millisecond
    for (unsigned ms = 1; ms <= 20; ++ms) trickle.push_back({ms, kAckByte});
    using Script = std::function<Answer(char frame, int attempt)>;  // 'R', '1', '2', 'E'; attempt from 0
    const std::vector<HeardLine> bothSent = {{"LN1", LineOutcome::Sent, 0}, {"LN2", LineOutcome::Sent, 0}};
    struct Row {
        const char* name;
        Script box;
        int32_t result;
        std::string written;  // the frames in the order they went out
        std::vector<HeardLine> heard;
    };
    // An ACK counts only when it stands alone. A doubled one sends the same frame again, even if
    // the box has already stored it, so a frame may go out twice but is never skipped. In the
    // written column a repeated letter is such a repeat: RR12E is the request twice, both lines
    // and the end frame.
    const Row rows[] = {
        {"each line on its ACK", [&](char, int) { return ack; }, 0, "R12E", bothSent},
        {"an ACK doubled in one answer: the frame goes again",
         [&](char f, int a) { return f == 'R' && a == 0 ? Answer{Bytes(2, 0x06), {}, true} : ack; }, 0, "RR12E",
         bothSent},
        {"the copy of an ACK a moment later is not the next line's, which the box refuses",
         [&](char f, int a) {
             if (f == 'R' && a == 0) return Answer{kAckByte, {{1, kAckByte}}, true};
             return f == '1' && a == 0 ? nak : ack;
         },
         0, "RR112E", bothSent},
        {"a NAK refuses the line; an ACK come late meanwhile is not its answer",
         [&](char f, int a) {
             if (f == 'R') return Answer{kAckByte, {{50, kAckByte}}, true};
             return f == '1' && a == 0 ? nak : ack;
         },
         0, "R112E", bothSent},
        {"a run of ACKs in place of the answer", [&](char f, int a) { return f == '1' && a == 0 ? storm : ack; }, 0,
         "R112E", bothSent},
        {"ACKs trickling in for 20 ms in place of the answer",
         [&](char f, int a) { return f == '1' && a == 0 ? Answer{kAckByte, trickle, false} : ack; }, 0, "R112E",
         bothSent},
        {"a box that only storms: no line goes out", [&](char, int) { return storm; }, 18, "RRRR", {}},
        {"the fourth refusal of a line fails it", [&](char f, int) { return f == '1' ? nak : ack; }, 8, "R1111",
         {{"LN1", LineOutcome::Failed, 8}}},
        {"a line whose answers keep coming twice fails as answered for another frame",
         [&](char f, int) { return f == '2' ? Answer{Bytes(2, 0x06), {}, true} : ack; }, 18, "R12222",
         {{"LN1", LineOutcome::Sent, 0}, {"LN2", LineOutcome::Failed, 18}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Read();
        cx.cCmd = 'Q';
        cx.pLayout = nullptr;
        const Bytes request = Request();
        // The frames are built beforehand with the same context, so the scripted box can recognise
        // each write by comparing bytes.
        const Bytes line1 = RecordOut("LN1"), line2 = RecordOut("LN2"), end = EndOut();
        std::string written;
        std::map<char, int> attempts;
        std::set<char> stored;
        box.writes.clear();
        // The function captures this iteration's variables by reference and has to be removed
        // before they go out of scope.
        box.respond = [&](const Bytes& w, int) {
            const char f = w == request ? 'R' : w == line1 ? '1' : w == line2 ? '2' : w == end ? 'E' : '?';
            written += f;
            // A letter not seen before starts at 0 in the map, so the script receives attempt 0
            // for the first sending of a frame.
            const Answer a = r.box(f, attempts[f]++);
            if (a.stores) stored.insert(f);
            for (const auto& l : a.later) box.Later(l.first, l.second);
            return a.now;
        };
        std::string text = "LN1\r\nLN2\r\n";
        cx.pBuffer = &text[0];
        Heard heard;
        cx.lineObserver = &heard;
        EXPECT_EQ(wrimodw(cx, port, request.data(), static_cast<int>(request.size())), r.result);
        cx.lineObserver = nullptr;
        EXPECT_EQ(written, r.written);
        EXPECT_EQ(heard.lines, r.heard);
        for (const HeardLine& h : heard.lines)
            if (h.outcome == LineOutcome::Sent) {
                // The last character of the line, 1 or 2, is also the letter of its frame. A line
                // reported as sent must be among those the box really stored.
                EXPECT_TRUE(stored.count(h.line.back())) << h.line << " is not stored";
            }
        box.respond = nullptr;
        // Moving the clock makes all delayed bytes due; waiting then takes them in and purge
        // discards them, so the next row starts with an empty line.
        clock.ms += 1000;  // whatever came late has come, and goes
        box.waiting(nullptr);
        box.purge();
    }
}

class SpecialTest : public ExchangeTest {
protected:
    // Sets up a special command, whose code goes where a file number stands otherwise. Mode S and
    // scale 5 are set each time, so a test that wants others must change them after this call.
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

// The box's answer to a special frame: 'b', the command letter, the scale,
// check digits.
Bytes SpecialAnswer(char code, const std::string& scale, int checkDelta = 0) {
    // For code O and scale 05 the characters are 98, 79, 48 and 53, a sum of 278, so the check
    // digits are 78. A checkDelta of 1 makes them 79 and spoils the answer.
    std::string body = std::string("b") + code + scale;
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    sum = (sum + static_cast<unsigned>(checkDelta)) % 100;
    return B("\x02" + body + static_cast<char>('0' + sum / 10) + static_cast<char>('0' + sum % 10) + "\x03");
}

TEST_F(SpecialTest, PasswordEndsOnItsAnswerAndStaysOutOfTheTrace) {
    std::vector<std::string> lines;
    // The observer is a plain function pointer, so the lambda captures nothing and reaches the
    // list through the self argument.
    SetTraceObserver([](const char* m, void* self) { static_cast<std::vector<std::string>*>(self)->push_back(m); },
                     &lines);
    SetAllTraceFlags(1);
    box.respond = Replies({Cat({B("zz"), SpecialAnswer('O', "05")})});
    Special('O');
    EXPECT_EQ(ExeBVandCommand(cx, port), 0);
    SetAllTraceFlags(0);
    // The observer has to go before lines does, or a later trace would write into a destroyed
    // vector.
    SetTraceObserver(nullptr, nullptr);
    ASSERT_EQ(box.writes.size(), 1u);
    EXPECT_EQ(S(box.writes[0]), "\x02" "BOS 0512345670\x03");  // the wire keeps the password
    // Finding no password in the trace would also hold if nothing were traced. This flag demands
    // that the frame was traced, with its six digits and two check digits masked.
    bool framed = false;
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("123456"), std::string::npos) << l;
        // The check digits would give the password away as well.
        if (l.find("[STX]BOS 05** ** ** ** ** ** ** ** [ETX]") != std::string::npos) framed = true;
    }
    EXPECT_TRUE(framed);
}

TEST_F(SpecialTest, ClearIsConfirmedAndASilentBoxTimesOut) {
    box.respond = Replies({SpecialAnswer('J', "05")});
    Special('J', 3);
    EXPECT_EQ(ExeBVandCommand(cx, port), 0);
    ASSERT_EQ(box.writes.size(), 2u);
    EXPECT_EQ(S(box.writes[0]).substr(0, 14), "\x02" "BJC1040005003");
    // The confirmation repeats the frame with a small j. The script has no reply for it, so the
    // result 0 shows that the command does not depend on an answer to it.
    EXPECT_EQ(S(box.writes[1]).substr(0, 14), "\x02" "BjC1040005003");

    box.writes.clear();
    box.respond = nullptr;
    Special('H', 255);
    EXPECT_EQ(ExeBVandCommand(cx, port), 3);
    // With no answer the command is sent once and repeated three times before the time-out is
    // returned.
    EXPECT_EQ(box.writes.size(), 4u);
}

// A special command ends on its own answer: one of an earlier command come
// late, or one for another scale, is not it, and a NAK is a refusal.
TEST_F(SpecialTest, ACommandTakesOnlyItsOwnAnswer) {
    const Bytes late = SpecialAnswer('H', "05");  // bloq's, after its call gave up
    struct Row {
        const char* name;
        int code;
        char mode;
        int scale;
        int extra;
        std::vector<Bytes> replies;
        int32_t result;
        size_t writes;  // the frames sent, the confirmation of a clear included
    };
    // Frames meant for others are passed over without sending again, so four answers for scale 06
    // in one reply end the command after a single write. NAKs and wrong check digits do cause a
    // repeat and reach their limit with the fourth write. The result tells the limit: 17 for
    // another scale, 18 for another command, 8 for NAKs and 6 for check digits.
    const Row rows[] = {
        {"clrgt on its answer, then the confirmation", 'J', 'S', 5, 2, {SpecialAnswer('J', "05")}, 0, 2},
        {"in mode T the scale stands in the T field", 'J', 'T', 7, 2, {SpecialAnswer('J', "07")}, 0, 2},
        {"a late answer of another command, then its own", 'J', 'S', 5, 2, {Cat({late, SpecialAnswer('J', "05")})},
         0, 2},
        {"a late answer of another command, then NAKs: refused, not confirmed", 'J', 'S', 5, 2,
         {Cat({late, kNakByte}), kNakByte, kNakByte, kNakByte}, 8, 4},
        {"a password the box refuses", 'O', 'S', 5, 2, {kNakByte, kNakByte, kNakByte, kNakByte}, 8, 4},
        {"a NAK, then its answer", 'H', 'S', 5, 2, {kNakByte, SpecialAnswer('H', "05")}, 0, 2},
        {"the fourth answer for another scale", 'H', 'S', 5, 2,
         {Cat({SpecialAnswer('H', "06"), SpecialAnswer('H', "06"), SpecialAnswer('H', "06"), SpecialAnswer('H', "06")})},
         17, 1},
        {"the fourth answer of other commands", 'O', 'S', 5, 2,
         {Cat({late, late, late, SpecialAnswer('J', "05")})}, 18, 1},
        {"an answer with wrong check digits asks again", 'H', 'S', 5, 2,
         {SpecialAnswer('H', "05", 1), SpecialAnswer('H', "05")}, 0, 2},
        {"the fourth spoiled answer", 'H', 'S', 5, 2,
         {SpecialAnswer('H', "05", 1), SpecialAnswer('H', "05", 1), SpecialAnswer('H', "05", 1),
          SpecialAnswer('H', "05", 1)},
         6, 4},
        {"a bare STX is no answer", 'H', 'S', 5, 2, {{0x02}, {0x02}, {0x02}, {0x02}}, 3, 4},
        // The password frame names scales up to 10 (00 is every scale of the
        // box): another is refused with nothing sent, as is a clear value no
        // digit carries.
        {"a password for scale 50", 'O', 'S', 50, 2, {SpecialAnswer('O', "50")}, VANDDLL_E_RANGE, 0},
        {"a password for scale 10", 'O', 'S', 10, 2, {SpecialAnswer('O', "10")}, 0, 1},
        {"a negative clear value", 'J', 'S', 5, -1, {SpecialAnswer('J', "05")}, VANDDLL_E_RANGE, 0},
        {"a clear value of 8", 'J', 'S', 5, 8, {SpecialAnswer('J', "05")}, VANDDLL_E_RANGE, 0},
        {"a clear value of 7", 'J', 'S', 5, 7, {SpecialAnswer('J', "05")}, 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(r.replies);
        Special(r.code, r.extra);
        // Special has just set mode S and scale 5, so the row's own values must come after it.
        cx.cMode = r.mode;
        cx.nScale = r.scale;
        EXPECT_EQ(ExeBVandCommand(cx, port), r.result);
        EXPECT_EQ(box.writes.size(), r.writes);
        if (r.code == 'J' && r.result == 0) {
            // Behind the STX and the B stands the command letter; a small j shows that the last
            // frame was the confirmation.
            EXPECT_EQ(box.writes.back()[2], 'j');
        }
    }
}

TEST_F(SpecialTest, ALabelWriteEndsOnItsOwnEtx) {
    Read();
    cx.cCmd = 'X';
    cx.nFile = 38;
    const std::string text = "0011\r\n";
    struct Row {
        const char* name;
        std::vector<Bytes> replies;
        int32_t result;
        size_t writes;
    } const rows[] = {
        {"its ETX", {B("\x03")}, 0, 1},
        {"the frame of another command is not its answer", {Cat({SpecialAnswer('H', "05"), B("\x03")})}, 0, 1},
        {"the frame of another command, then NAKs", {Cat({SpecialAnswer('H', "05"), kNakByte}), kNakByte, kNakByte,
                                                    kNakByte},
         8, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        box.writes.clear();
        box.respond = Replies(r.replies);
        EXPECT_EQ(ExeLVandCommand(cx, port, text.c_str()), r.result);
        EXPECT_EQ(box.writes.size(), r.writes);
    }
    // A record the label frame's two digits cannot carry goes out as none.
    box.writes.clear();
    // Two digits reach 99 at most, so 100 is the first record to be refused, and it must be
    // refused before anything is written.
    cx.nFirst = cx.nLast = 100;
    EXPECT_EQ(ExeLVandCommand(cx, port, text.c_str()), VANDDLL_E_RANGE);
    EXPECT_TRUE(box.writes.empty());
}

TEST_F(SpecialTest, LabelReadCollectsTextAndAWriteLeavesItsText) {
    // The read collects characters up to the ETX. The control byte 0x01 is left out of the text,
    // and what follows the ETX never reaches the buffer.
    box.respond = Replies({Cat({B("LABEL 12"), {0x01}, B("AB"), {0x03}, B("late")})});
    Read();
    cx.cCmd = 'W';
    cx.nFile = 47;
    EXPECT_EQ(ExeLVandCommand(cx, port, nullptr), 0);
    EXPECT_EQ(std::string(buffer), "LABEL 12AB");

    box.writes.clear();
    box.respond = Replies({B("OK\x03")});
    cx.cCmd = 'X';
    // The text is passed as a constant separate from the read buffer and must come back unchanged,
    // although its line end does not travel.
    const std::string text = "ROW\r\n";
    EXPECT_EQ(ExeLVandCommand(cx, port, text.c_str()), 0);
    EXPECT_EQ(text, "ROW\r\n");
    // One character over the limit makes BuildVandLabel return 0, and the command reports that as
    // result 25.
    EXPECT_EQ(ExeLVandCommand(cx, port, std::string(kMaxVandLabelText + 1, 'x').c_str()), 25);
}

}  // namespace

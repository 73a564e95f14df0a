// SPDX-License-Identifier: MIT
// The Ethernet exchange: verdicts, limits and the datagrams it must not take
// for a reply, over a scripted socket and a clock that moves only while the
// exchange sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vanddll.h"
#include "direct/direct_codec.h"
#include "direct/ethernet_exchange.h"
#include "direct_fixture.h"

namespace {

// Feeds scripted datagrams to wridirethernet and checks its result code, the sends it makes and
// the time it takes. Request leaves a stuffed PLU read in cx.bufTx with its length in txLength,
// and Run hands over those bytes, so the request has to be built before Run. The reply builders
// start from the good answer to record 10 and alter what a case needs; tables pair them with the
// expected outcome. Rows of a table share one clock that keeps running, while each row puts a new
// socket in place before it scripts its replies.
class EthernetExchangeTest : public DirectTest {
protected:
    void Request(int record = 10) { RequestPluRead('S', record); }
    int32_t Run() { return wridirethernet(cx, datagram, clock, cx.bufTx, txLength); }
};

Reply Good() { return GoodPluReply(); }
// The change is made before frame() computes the checksum, so an altered header still travels with
// a matching checksum and is judged on the header alone. Only checksumDelta breaks the match.
Bytes With(void (*change)(Reply&)) {
    Reply r = Good();
    change(r);
    return r.frame();
}
Bytes Valid() { return Good().frame(); }
Bytes BadChecksum() { return With([](Reply& r) { r.checksumDelta = 1; }); }
// The file byte differs from the request's 1 as well, yet the table expects result 8 without a
// time-out, where OtherFile is ignored until one: the code 0x15 must be judged before the file.
Bytes Nack() {
    return With([](Reply& r) {
        r.code = 0x15;
        r.file = 0xEE;
    });
}
Bytes OtherFile() { return With([](Reply& r) { r.file = 2; }); }
Bytes LowDiffers() { return With([](Reply& r) { r.record = 11; }); }
// Record 0x10B travels low byte first as 0B 01 against the request's 0A 00, so both bytes differ;
// LowDiffers sends 0B 00.
Bytes BothDiffer() { return With([](Reply& r) { r.record = 0x10B; }); }
Bytes OtherSelector() { return With([](Reply& r) { r.selector = 3; }); }
Bytes NoBrace() {
    Bytes f = Valid();
    f.pop_back();
    return f;
}
// A whole valid frame stands at the front, followed by zeros up to 250 bytes, so only the length
// gives ground to refuse it.
Bytes Oversized() {
    Bytes f = Valid();
    f.resize(250, 0x00);
    return f;
}

struct EthernetCase {
    const char* name;
    int32_t retries;
    int failSends;
    std::vector<Bytes> stale;                // waiting before the first send
    std::vector<std::vector<Bytes>> replies;  // datagrams after each send
    int32_t result;
    size_t sends;
    // Counts failed calls too, while sends counts those that went through: four failed sends give
    // 0 sends and 4 calls.
    int sendCalls;
    uint32_t timeouts;
    const char* traced;
};

TEST_F(EthernetExchangeTest, VerdictsAndLimits) {
    Trace();
    // With retries 3 the fourth bad checksum or NACK ends the exchange, but the third time-out
    // already does. The 13 bytes of a drained reply are two bars, seven of header, two of data,
    // the checksum and the brace.
    const EthernetCase cases[] = {
        {"fourth bad checksum", 3, 0, {}, {{BadChecksum()}, {BadChecksum()}, {BadChecksum()}, {BadChecksum()}},
         6, 4, 4, 0, "CheckSum ERROR"},
        {"valid after three bad checksums", 3, 0, {},
         {{BadChecksum()}, {BadChecksum()}, {BadChecksum()}, {Valid()}}, 0, 4, 4, 0, nullptr},
        {"fourth NACK", 3, 0, {}, {{Nack()}, {Nack()}, {Nack()}, {Nack()}}, 8, 4, 4, 0, "Request NACK"},
        {"silent scale, retries 3: three sends", 3, 0, {}, {}, 3, 3, 3, 3, "Time Out"},
        {"silent scale, retries 0: the first time-out ends", 0, 0, {}, {}, 3, 1, 1, 1, "Time Out"},
        {"another file ignored until the time-out", 3, 0, {}, {{OtherFile()}, {Valid()}}, 0, 2, 2, 1,
         "Fichero no Valid"},
        {"record low differs, high matches: a reply to another record, ignored", 3, 0, {},
         {{LowDiffers()}, {Valid()}}, 0, 2, 2, 1, "Register no Valid"},
        {"a late reply to the previous record, then the right one", 3, 0, {}, {{LowDiffers(), Valid()}}, 0, 1,
         1, 0, "Register no Valid"},
        {"both record bytes differ: ignored", 3, 0, {}, {{BothDiffer()}, {Valid()}}, 0, 2, 2, 1,
         "Register no Valid"},
        {"another selector ignored", 3, 0, {}, {{OtherSelector()}, {Valid()}}, 0, 2, 2, 1, "Num.Ingred no Valid"},
        {"datagram without a brace: sent again at once", 3, 0, {}, {{NoBrace()}, {Valid()}}, 0, 2, 2, 0,
         nullptr},
        {"oversized datagram ignored", 3, 0, {}, {{Oversized()}, {Valid()}}, 0, 2, 2, 1,
         "Datagram of 250 bytes ignored: larger than 200"},
        {"empty datagram ignored", 3, 0, {}, {{Bytes{}}, {Valid()}}, 0, 2, 2, 1, "Empty datagram ignored"},
        {"stale replies drained before the send", 3, 0, {Valid(), Valid()}, {{}, {Valid()}}, 0, 2, 2, 1,
         "El valor de bytes_rebuts es 13"},
        {"a failed send is repeated at once", 3, 1, {}, {{Valid()}}, 0, 1, 2, 0, nullptr},
        {"four failed sends: only time-outs follow", 3, 4, {}, {}, 3, 0, 4, 3, "Time Out"},
    };
    for (const EthernetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A line traced by an earlier row would otherwise satisfy the check of this one.
        ClearTrace();
        datagram = ScriptedDatagram(clock);
        LinkSettings.retries = c.retries;
        Request();
        datagram.failSends = c.failSends;
        datagram.replies = c.replies;
        for (const Bytes& d : c.stale) datagram.queue(d);

        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(datagram.sends.size(), c.sends);
        EXPECT_EQ(datagram.sendCalls, c.sendCalls);
        // cx is carried from row to row, and the row expecting 3 is followed by one expecting 1,
        // so the count has to start again for each request.
        EXPECT_EQ(cx.nTimeouts, c.timeouts);
        for (const Bytes& s : datagram.sends) EXPECT_EQ(s, RequestFrame());
        if (c.sendCalls > 0) {
            EXPECT_EQ(Bytes(cx.g_SentFrame, cx.g_SentFrame + txLength), RequestFrame());
        }
        if (c.traced != nullptr) {
            EXPECT_TRUE(Traced(c.traced)) << c.traced;
        }
        if (c.result == 0) {
            // Two bars, destination and origin come first, which puts the code at index 4; quants
            // counts up to and including the closing brace.
            EXPECT_EQ(cx.bufResp[4], 'p');
            EXPECT_EQ(cx.bufResp[cx.quants - 1], 0x7D);
        }
        // The fake moves the clock once in 100000 polls, so an exchange that spins would still
        // end; this bound makes it fail.
        EXPECT_LT(datagram.polls, 10000);
    }
}

// The classic interface counts whole seconds since the send; a handle its
// milliseconds.
TEST_F(EthernetExchangeTest, TimeOutAfterWholeSecondsSinceTheSend) {
    struct Row {
        int32_t timeoutMs;
        bool milliseconds;
        uint64_t totalMs;  // three sends, three time-outs
    };
    // In whole seconds the wait ends once the seconds counted exceed the setting's: 6000 ms takes
    // 7 s a send, 3 x 7000 = 21000, and 500 ms counts as 0 and takes 1 s. In milliseconds it is
    // exact: 3 x 1250 = 3750.
    const Row rows[] = {{6000, false, 21000}, {1000, false, 6000}, {500, false, 3000},
                        {6000, true, 18000},  {500, true, 1500},   {1250, true, 3750}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.timeoutMs);
        SCOPED_TRACE(r.milliseconds);
        datagram = ScriptedDatagram(clock);
        LinkSettings.timeoutMs = r.timeoutMs;
        LinkSettings.millisecondTimeouts = r.milliseconds;
        LinkSettings.retries = 3;
        Request();
        const uint64_t start = clock.ms;
        EXPECT_EQ(Run(), 3);
        EXPECT_EQ(clock.ms - start, r.totalMs);
        // At most two sleeps for each of the three sends, so the wait may not be cut into short
        // slices.
        EXPECT_LE(datagram.waits, 6);
    }
}

TEST_F(EthernetExchangeTest, TraceOfOneExchange) {
    Trace();
    Request();
    const Bytes reply = Valid();
    datagram.replies = {{reply}};
    ASSERT_EQ(Run(), 0);

    char sent[512], got[512];
    RenderBytes(cx.bufTx, sent, txLength, sizeof sent);
    RenderBytes(reply.data(), got, static_cast<int>(reply.size()), sizeof got);
    // The drain before the send finds an empty queue, hence the -1. Function names are cut to the
    // 10 characters of their field, and the whole list is compared, so an extra line fails the
    // test just as a missing one does.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bufRebut", ""},
        {"bytes Rebu", "El valor de bytes_rebuts es -1"},
        {"SendToSock", sent},
        {"wridirethe", "Transfer Complete"},
        {"Wridirethe", "Read Event Occours"},
        {"ReceiveSoc", got},
        {"VerifyDire", "Entrem"},
        {"Wridirethe", "Exit Wridirethernet with code 0"},
    };
    std::vector<std::pair<std::string, std::string>> seen;
    for (const TracedLine& l : Lines()) seen.emplace_back(l.function, l.text);
    EXPECT_EQ(seen, expected);
}

TEST_F(EthernetExchangeTest, SelectorAfterAnEscapedRecordByte) {
    Trace();
    Request(0x7E);
    Reply r = Good();
    r.record = 0x7E;
    r.selector = 3;
    datagram.replies = {{r.frame()}};
    LinkSettings.retries = 1;
    EXPECT_EQ(Run(), 3);
    // The low record byte 0x7E is escaped, which moves what follows up by one: index 8 holds the
    // high record byte 0, 9 the selector 3 and 10 the first data byte 0x12, or 18. Selector 3 is
    // not the 0 asked for, so the reply is ignored and the exchange times out.
    EXPECT_EQ(TextsOf("localbuftr").at(0), "El valor de si XDLE localbuftrans[8][9][10]=0 3 18");
    EXPECT_EQ(TextsOf("segmento").at(0), "El teoric si XDLE \xe9s 0");
}

}  // namespace

namespace {

// The reply header is compared once the reply and the sent frame are freed of
// escapes: escaped origins and record bytes line up, and a reply to another
// record or another command is never taken.
TEST_F(EthernetExchangeTest, RepliesAreJudgedFreedOfEscapes) {
    struct Row {
        const char* name;
        int32_t mode, scale;
        bool special;
        int record;
        Reply reply;
        int32_t result;
    };
    Reply far = Good();
    // 124 is 0x7C, the value of the bar itself, so the origin travels escaped.
    far.origin = 124;
    Reply record380 = Good();
    record380.record = 380;
    Reply late124 = Good();
    // 380 is 0x17C: its low byte equals 124, and only the high byte, 1 against 0, tells this late
    // reply from the right one.
    late124.record = 124;
    Reply blocked = Good();
    blocked.code = 'j';
    blocked.file = 0xC1;
    Reply lateRead = Good();  // a good-checksum reply to an earlier read
    const Row rows[] = {
        {"scale 124 in mode S", 'S', 124, false, 10, far, 0},
        {"scale 124 in mode T", 'T', 124, false, 10, far, 0},
        {"record 380", 'S', 5, false, 380, record380, 0},
        {"a late reply for record 124 while 380 waits", 'S', 5, false, 380, late124, 3},
        {"special command answered", 'S', 5, true, 0, blocked, 0},
        {"special command sees a reply to a read", 'S', 5, true, 0, lateRead, 3},
    };
    LinkSettings.retries = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        datagram = ScriptedDatagram(clock);
        // A fresh context keeps the record expected by an earlier row out of the special commands,
        // which do not call ExpectReplyRecord.
        cx = CommandContext{};
        cx.cMode = r.mode;
        cx.nScale = r.scale;
        if (r.special) {
            cx.cCmd = 'J';
            cx.nFile = 'H';
            cx.nExtra = 255;
            StuffRequest(BuildSpecialHeader(cx, 1, cx.bufOrd));
        } else {
            cx.cCmd = 'P';
            cx.nFile = 1;
            cx.nRecord = r.record;
            BuildRecordHeader(cx, cx.bufOrd);
            ExpectReplyRecord(cx, cx.bufOrd);
            StuffRequest(7);
        }
        datagram.replies = {{r.reply.frame()}};
        EXPECT_EQ(Run(), r.result);
    }
}

}  // namespace

namespace {

// Datagrams that are no reply keep coming: each sends the request again, yet
// the exchange ends within the time its settings allow.
TEST_F(EthernetExchangeTest, DatagramsWithoutAnEndStillTimeOut) {
    Request();
    LinkSettings.timeoutMs = 6000;
    LinkSettings.retries = 3;
    // With a datagram waiting, waitReadable returns without moving the clock, so each send is made
    // to cost 500 ms here. The datagram has its two bars but no brace.
    datagram.respond = [this](const Bytes&, int) {
        clock.ms += 500;
        return std::vector<Bytes>{{0x7C, 0x7C, 0x00, 0x05}};
    };
    const uint64_t start = clock.ms;
    EXPECT_EQ(Run(), VANDDLL_E_TIMEOUT);
    // A setting of 6000 ms takes 7 s in whole seconds; four such periods make 28000, with one
    // second to spare.
    EXPECT_LE(clock.ms - start, 28000u + 1000u);
}

}  // namespace

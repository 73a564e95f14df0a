// SPDX-License-Identifier: MIT
// The serial exchange: repeats, limits and result codes, over a scripted port
// and a clock that moves only while the exchange sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vanddll.h"
#include "direct/direct_codec.h"
#include "direct/serial_exchange.h"
#include "direct_fixture.h"

namespace {

// A read of PLU record 10 from scale 5.
class SerialExchangeTest : public DirectTest {
protected:
    void Request(int32_t mode) { RequestPluRead(mode); }
    // Run sends whatever Request last placed in bufTx, with the length in txLength, so a test
    // calls Request first and again after it changes the mode.
    int32_t Run() { return wridir(cx, serial, clock, cx.bufTx, txLength); }
};

Reply Good() { return GoodPluReply(); }
Bytes Valid() { return Good().frame(); }
Bytes BadChecksum() {
    Reply r = Good();
    r.checksumDelta = 1;
    return r.frame();
}
Bytes Nack() {
    Reply r = Good();
    // 0x15 is the ASCII NAK. Three such replies end the exchange with result 7, and fewer only
    // cause a repeat.
    r.code = 0x15;
    r.file = 0xEE;
    return r.frame();
}
Bytes OtherScale() {
    Reply r = Good();
    // The request goes to scale 5, so origin 6 marks a reply from elsewhere. Only mode T compares
    // the origin; in mode S the same frame is accepted with result 0.
    r.origin = 6;
    return r.frame();
}
Bytes OtherRequest() {
    Reply r = Good();
    r.file = 2;
    return r.frame();
}
Bytes OtherDestination() {
    Reply r = Good();
    // A wrong destination makes the exchange pass over the frame and keep listening. Unlike a
    // wrong file, it costs no second write.
    r.dest = 1;
    return r.frame();
}
// A valid reply whose frame is length characters long on the line.
Bytes LongValid(size_t length) {
    Reply r = Good();
    // Eleven characters of the frame are not data, so a length of 1026 takes 1015 data bytes.
    // Zeros travel unescaped, which keeps the frame at the wanted size. A length below 11 would
    // wrap round in size_t.
    r.data.assign(length - 11, 0x00);
    Bytes f = r.frame();
    EXPECT_EQ(f.size(), length);
    return f;
}
// Cuts a frame after n characters to play a transmission that breaks off. n must not exceed the
// size of b, because the iterator is not checked.
Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

struct SerialCase {
    const char* name;
    int32_t mode;
    int32_t retries;
    // Counts purges from 1, and 0 lets them all succeed. 1 hits the purge before the first write,
    // so nothing is sent; 2 hits the one before the repeat, so one request has already gone out.
    int failPurgeAt;
    // This many writes fail first. They do not appear in serial.writes and use up no reply: with 2
    // failures the third attempt is recorded as write 1 and gets replies[0].
    int failWrites;
    std::vector<Bytes> replies;  // per write
    // Needs at least one entry in replies, since the request is put in front of replies[0].
    bool echoFirst;              // the request itself comes back before the first reply
    int32_t result;
    size_t writes;
    const char* traced;  // a line text the exchange must have written
};

// Each kind of failure has its own limit. With retries 3 a silent scale gets 4 writes, while bad
// checksums and NACKs end at the third, foreign scales at the fifth and replies to another request
// at the second. The recovery rows stay under these limits and must end with 0.
TEST_F(SerialExchangeTest, LimitsAndRecoveries) {
    Trace();
    // Each entry of replies answers one write, so an empty entry is a time-out. In the time-out
    // texts Ncars is one less than the characters of a frame that was cut: 6 delivered characters
    // show as 5, with state 3 for a frame still open.
    const SerialCase cases[] = {
        {"silent scale: request written retries+1 times", 'S', 3, 0, 0, {}, false, 3, 4, "Time Out"},
        {"retries 0: the first time-out ends", 'S', 0, 0, 0, {}, false, 3, 1, "Time Out"},
        {"third bad checksum", 'S', 3, 0, 0, {BadChecksum(), BadChecksum(), BadChecksum()}, false, 6, 3,
         "CheckSum ERROR"},
        {"third NACK", 'S', 3, 0, 0, {Nack(), Nack(), Nack()}, false, 7, 3, "Request NACK"},
        {"fifth reply from another scale", 'T', 3, 0, 0,
         {OtherScale(), OtherScale(), OtherScale(), OtherScale(), OtherScale()}, false, 17, 5, "Valor nRes: 8"},
        {"second reply to another request", 'S', 3, 0, 0, {OtherRequest(), OtherRequest()}, false, 18, 2,
         "Fichero no Valid"},
        {"purge fails at the start", 'S', 3, 1, 0, {Valid()}, false, 9, 0, nullptr},
        {"purge fails before a repeat", 'S', 3, 2, 0, {}, false, 9, 1, nullptr},
        {"valid after a time-out", 'S', 3, 0, 0, {{}, Valid()}, false, 0, 2,
         "Num. Timeouts:0 Estat: 0 Char: ffffffff -1 \xff Ncars: 0"},
        {"valid after a bad checksum", 'S', 3, 0, 0, {BadChecksum(), Valid()}, false, 0, 2, "CheckSum ERROR"},
        {"valid after two bad checksums", 'S', 3, 0, 0, {BadChecksum(), BadChecksum(), Valid()}, false, 0, 3,
         "CheckSum ERROR"},
        {"valid after a NACK", 'S', 3, 0, 0, {Nack(), Valid()}, false, 0, 2, "Request NACK"},
        {"valid after another scale", 'T', 3, 0, 0, {OtherScale(), Valid()}, false, 0, 2, "Origen no Valid"},
        {"another scale is not checked in mode S", 'S', 3, 0, 0, {OtherScale()}, false, 0, 1, nullptr},
        {"valid after another request", 'S', 3, 0, 0, {OtherRequest(), Valid()}, false, 0, 2, "Fichero no Valid"},
        {"echo ignored", 'S', 3, 0, 0, {Valid()}, true, 0, 1, "ECO"},
        {"other destination ignored without repeat", 'S', 3, 0, 0, {Concat({OtherDestination(), Valid()})},
         false, 0, 1, "Dest no Valid"},
        {"five bars then the header", 'S', 3, 0, 0, {Concat({{0x7C, 0x7C, 0x7C}, Valid()})}, false, 0, 1, nullptr},
        {"a single bar then anything else is ignored", 'S', 3, 0, 0, {Concat({{0x7C, 0x41, 0x7D}, Valid()})},
         false, 0, 1, nullptr},
        {"frame of 1026 characters kept", 'S', 3, 0, 0, {LongValid(1026)}, false, 0, 1, nullptr},
        {"frame of 1027 characters dropped", 'S', 3, 0, 0, {LongValid(1027), Valid()}, false, 0, 2,
         "Num. Timeouts:0 Estat: 0 Char: ffffffff -1 \xff Ncars: 1025"},
        {"time-out mid-frame discards the partial frame", 'S', 3, 0, 0, {Head(Valid(), 6), Valid()}, false, 0,
         2, "Num. Timeouts:0 Estat: 3 Char: ffffffff -1 \xff Ncars: 5"},
        {"failed writes are repeated", 'S', 3, 0, 2, {Valid()}, false, 0, 1, "Transfer Incomplete"},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Trace lines of the row before would otherwise satisfy this row's search for its text.
        ClearTrace();
        serial = ScriptedSerial(clock);
        LinkSettings.retries = c.retries;
        // The request has to be built for this row's mode before the echo is made, because
        // RequestFrame supplies the bytes of that echo.
        Request(c.mode);
        serial.failPurgeAt = c.failPurgeAt;
        serial.failWrites = c.failWrites;
        serial.replies = c.replies;
        if (c.echoFirst) serial.replies[0] = Concat({RequestFrame(), serial.replies[0]});

        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(serial.writes.size(), c.writes);
        // A repeat must send the same bytes as the first write, so nothing in the exchange may
        // alter bufTx between attempts.
        for (const Bytes& w : serial.writes) EXPECT_EQ(w, RequestFrame());
        if (c.traced != nullptr) {
            EXPECT_TRUE(Traced(c.traced)) << c.traced;
        }
        if (c.result == 0) {
            // The reply stands freed of escapes in bufResp, its length in quants.
            EXPECT_EQ(cx.bufResp[4], 'p');
            // After success quants is a length, so the closing 0x7D stands at quants - 1.
            // VerifyTest shows that on entry to VerifyDirectPacket quants is still the index of
            // the last character.
            EXPECT_EQ(cx.bufResp[cx.quants - 1], 0x7D);
        }
        // The exchange slept on the port instead of polling it.
        EXPECT_LT(serial.polls, 10000);
    }
}

// What a record costs on the line: one purge, the write, one wait and one
// read straight into the collector, with no status query per character.
TEST_F(SerialExchangeTest, AnAnsweredRequestCostsOnePurgeOneWaitOneRead) {
    Request('S');
    serial.replies = {Valid()};
    // The counts below describe a completed exchange, so a failed one stops the test here.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(serial.purges, 1);
    EXPECT_EQ(serial.writes.size(), 1u);
    EXPECT_EQ(serial.waits, 1);
    EXPECT_EQ(serial.reads, 1);
    EXPECT_EQ(serial.polls, 0);
}

// The classic interface counts whole seconds; a handle its milliseconds.
TEST_F(SerialExchangeTest, WholeSecondsRuleForTheTimeOut) {
    struct Row {
        int32_t timeoutMs;
        bool milliseconds;
        uint64_t repeatAfterMs;
    };
    // Without milliseconds the wait is the whole seconds of the setting plus one: 6000 gives 6 + 1
    // = 7 seconds, 999 gives 0 + 1 = 1 second, and 0 still waits one second. With milliseconds the
    // setting is used as it stands, so 999 repeats after 999.
    const Row rows[] = {{6000, false, 7000}, {1000, false, 2000}, {999, false, 1000}, {500, false, 1000},
                        {0, false, 1000},    {6000, true, 6000},   {999, true, 999},    {250, true, 250}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.timeoutMs);
        SCOPED_TRACE(r.milliseconds);
        serial = ScriptedSerial(clock);
        LinkSettings.timeoutMs = r.timeoutMs;
        LinkSettings.millisecondTimeouts = r.milliseconds;
        // One retry yields two writes, and the distance between them is the time-out being
        // measured.
        LinkSettings.retries = 1;
        Request('S');
        EXPECT_EQ(Run(), 3);
        ASSERT_EQ(serial.writes.size(), 2u);
        EXPECT_EQ(serial.writeTimes[1] - serial.writeTimes[0], r.repeatAfterMs);
        // Two time-outs may take four waits at most, so the exchange has to sleep for long
        // stretches and not in small steps.
        EXPECT_LE(serial.waits, 4);
    }
}

TEST_F(SerialExchangeTest, TimeOutLineNamesStateAndCount) {
    Trace();
    LinkSettings.retries = 1;
    Request('S');
    // Five characters leave the collector inside a frame, and the second write gets no answer at
    // all.
    serial.replies = {Head(Valid(), 5)};
    EXPECT_EQ(Run(), 3);
    const std::vector<std::string> lines = TextsOf("Num Timeou");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Num. Timeouts:0 Estat: 3 Char: ffffffff -1 \xff Ncars: 4");
    // The second attempt starts with the state back at 0, yet Ncars still shows the 4 of the
    // partial frame. The character is -1 in both lines, printed as hex, as decimal and as a raw
    // byte.
    EXPECT_EQ(lines[1], "Num. Timeouts:1 Estat: 0 Char: ffffffff -1 \xff Ncars: 4");
    EXPECT_EQ(TextsOf("wridir").back(), "Time Out");
}

// VerifyDirectPacket on its own: the frame as the collector leaves it.
class VerifyTest : public SerialExchangeTest {
protected:
    // Puts a frame into bufRx as if it had just been collected and returns the verdict. The filler
    // 0xA5 replaces anything an earlier frame left behind, and the zero after the frame needs one
    // byte of room beyond it.
    int Verify(const Bytes& frame) {
        memset(cx.bufRx, 0xA5, sizeof cx.bufRx);
        memcpy(cx.bufRx, frame.data(), frame.size());
        cx.bufRx[frame.size()] = 0;
        // quants goes in as the index of the last character, hence the minus one;
        // VerifyDirectPacket replaces it with the length of the unescaped reply.
        cx.quants = static_cast<int32_t>(frame.size()) - 1;
        return static_cast<int>(VerifyDirectPacket(cx));
    }
};

// The verdicts seen here are 6 for the expected reply, 3 for a reply to something else, 4 for a
// bad checksum and 8 for a foreign scale. A row sets the request's fields directly in the context
// and pairs them with one reply.
TEST_F(VerifyTest, Verdicts) {
    struct Row {
        const char* name;
        int32_t mode, scale, cmd, file;
        uint32_t recLo, recHi;
        Reply reply;
        int verdict;
    };
    Reply p = Good();
    Reply q = p;
    q.code = 'q';
    Reply d0 = p;
    // 0xD0 is 'P' (0x50) with the bit 0x80 set. A read refuses that form, whereas a special
    // command accepts its own letter with 0x80.
    d0.code = 0xD0;
    // Special commands carry their code, not the file and record.
    Reply special = p;
    // 'j' is 'J' with the bit 0x20 set. Destination, file and record are changed as well, to show
    // that a special reply is accepted without comparing them.
    special.code = 'j';
    special.dest = 1;
    special.file = 3;
    special.record = 99;
    Reply specialHigh = special;
    // 0xCA is 'J' (0x4A) with 0x80 set, so it answers the request whose file is 'J'.
    specialHigh.code = 0xCA;
    Reply specialOther = special;
    specialOther.code = 'p';
    Reply specialElsewhere = special;
    specialElsewhere.origin = 9;
    Reply specialBad = special;
    specialBad.checksumDelta = 3;
    Reply escapedRecord = p;
    escapedRecord.record = 0x17D;  // travels as 7E 01 01
    Reply label = p;
    label.code = 0x55;
    label.file = 47;
    Reply otherRecord = p;
    otherRecord.record = 11;
    // Scale 124 travels escaped: the header must not move.
    Reply farScale = p;
    // 124 is 0x7C, the bar that opens a frame, so it must be escaped. The fields after it are
    // found in the right place only once the escape is undone.
    farScale.origin = 124;
    const Row rows[] = {
        {"valid read", 'S', 5, 'P', 1, 10, 0, p, 6},
        {"valid write", 'S', 5, 'Q', 1, 10, 0, q, 6},
        {"read answered with P|0x80", 'S', 5, 'P', 1, 10, 0, d0, 3},
        {"read answered as a write", 'S', 5, 'P', 1, 10, 0, q, 3},
        {"another record", 'S', 5, 'P', 1, 10, 0, otherRecord, 3},
        {"special command: file and record not compared", 'T', 5, 'J', 'H', 10, 0, special, 6},
        {"special command code ORed with 0x80", 'T', 5, 'J', 'J', 10, 0, specialHigh, 6},
        {"special command answered with another code", 'T', 5, 'J', 'H', 10, 0, specialOther, 3},
        {"special command answered by another scale", 'T', 5, 'J', 'H', 10, 0, specialElsewhere, 8},
        {"special command in mode S: origin not compared", 'S', 5, 'J', 'H', 10, 0, specialElsewhere, 6},
        {"special command with bad checksum", 'T', 5, 'J', 'H', 10, 0, specialBad, 4},
        {"escaped record low byte", 'S', 5, 'P', 1, 0x7D, 0x01, escapedRecord, 6},
        {"escaped record low byte, other high byte", 'S', 5, 'P', 1, 0x7D, 0x00, escapedRecord, 3},
        {"escaped origin, mode T", 'T', 124, 'P', 1, 10, 0, farScale, 6},
        {"escaped origin, mode S", 'S', 124, 'P', 1, 10, 0, farScale, 6},
        {"label reply code not compared", 'S', 5, 'W', 47, 10, 0, label, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cx.cMode = r.mode;
        cx.nScale = r.scale;
        cx.cCmd = r.cmd;
        cx.nFile = r.file;
        cx.g_RecLo = r.recLo;
        cx.g_RecHi = r.recHi;
        // An all-zero bufTx matches none of the replies, so no row can end with the echo verdict 1
        // because of a request left there.
        memset(cx.bufTx, 0, sizeof cx.bufTx);
        EXPECT_EQ(Verify(r.reply.frame()), r.verdict);
    }
}

TEST_F(VerifyTest, OrdreNoValidAndEcho) {
    Trace();
    // The echo check needs a real request in bufTx, since a frame counts as an echo when it
    // repeats those bytes.
    Request('S');
    Reply d0 = Good();
    d0.code = 0xD0;
    EXPECT_EQ(Verify(d0.frame()), 3);
    EXPECT_EQ(TextsOf("VerifyDire").back(), "Ordre no Valid");
    EXPECT_EQ(Verify(RequestFrame()), 1);
    EXPECT_EQ(TextsOf("VerifyDire").back(), "ECO");
}

TEST_F(VerifyTest, ShortReplyLeavesNothingOfAnEarlierOne) {
    Request('S');
    cx.g_RecLo = 10;
    // The long reply fills 600 bytes of bufResp, far beyond the short frame, so that bytes left
    // from it would show in the loop below.
    ASSERT_EQ(Verify(LongValid(600)), 6);
    Bytes shortFrame = Valid();
    ASSERT_EQ(Verify(shortFrame), 6);
    const int n = cx.quants;
    // Nothing in this frame is escaped, so the length stays that of the line.
    EXPECT_EQ(n, static_cast<int>(shortFrame.size()));
    for (int i = n; i < kRxBufferSize; ++i) ASSERT_EQ(cx.bufResp[i], 0) << i;
}

}  // namespace

namespace {

// A line that never falls silent: a byte for another station every 100 ms.
class NoisyLine : public SerialLink {
public:
    explicit NoisyLine(FakeClock& clock) : clock_(clock) {}
    bool purge() override { return true; }
    bool write(const uint8_t*, int) override {
        ++writes;
        return true;
    }
    int waiting(uint32_t* errors) override {
        if (errors) *errors = 0;
        return ready_ ? 1 : 0;
    }
    int read(uint8_t* data, int n) override {
        if (!ready_ || n < 1) return 0;
        // One wait yields one byte; further reads return 0 until the next wait, so the exchange
        // cannot spin here without time passing.
        ready_ = false;
        data[0] = 'x';
        return 1;
    }
    bool waitReadable(unsigned timeoutMs) override {
        const unsigned step = timeoutMs < 100 ? timeoutMs : 100;
        // Time moves only in this method, by 100 ms at most and never beyond the wait that was
        // asked for.
        clock_.ms += step;
        ready_ = true;
        return true;
    }
    bool escape(unsigned) override { return true; }
    int writes = 0;

private:
    FakeClock& clock_;
    bool ready_ = false;
};

TEST_F(SerialExchangeTest, ALineThatNeverFallsSilentStillTimesOut) {
    NoisyLine noisy(clock);
    LinkSettings.timeoutMs = 6000;
    LinkSettings.retries = 3;
    Request('S');
    const uint64_t start = clock.ms;
    EXPECT_EQ(wridir(cx, noisy, clock, cx.bufTx, txLength), VANDDLL_E_TIMEOUT);
    // Four time-outs of seven seconds, and one more as a margin.
    EXPECT_LE(clock.ms - start, 35000u + 100u);
    EXPECT_GE(clock.ms - start, 35000u);
}

}  // namespace

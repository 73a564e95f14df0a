// SPDX-License-Identifier: MIT
// The simulated scale's answers, byte for byte, and what each fault does to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "sim_test_util.h"
#include "vandsim/engine.h"
#include "vandsim/faults.h"

namespace {

using simtest::byteSum;
using simtest::bytesOf;
using simtest::replyBody;
using simtest::wireRequest;
using vandsim::Bytes;
using vandsim::Engine;
using vandsim::FaultKind;
using vandsim::Reply;

// PLU record 10 of scale 5: APPLES, price 00 12 50, byte 36 0x85, code
// 00 7D 99 (0x7D must travel escaped), flags 0x9B.
const char kApples[] =
    "41 50 50 4c 45 53 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 12 50 85 00 7d 99 9b";
// Read of PLU 10 by scale 5 in mode 'S': address 0x85, checksum 0x20.
const char kReadApples[] = "7c 7c 85 00 50 01 0a 00 00 20 7d";
// Reply: destination 0, origin 5, 'p', file 1, record 10, selector 0, data;
// the sum of 05 70 01 0a and the data is 0x4dd, so the checksum is 0x23.
const char kApplesReply[] =
    "7c 7c 00 05 70 01 0a 00 00 "
    "41 50 50 4c 45 53 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 12 50 85 00 7e 01 99 9b 23 7d";

// Google Test builds a new fixture for each TEST_F, so a test starts with one scale, number 5,
// holding one seeded record, and with its own counters. The tests that count requests rely on
// this.
class VandsimEngine : public ::testing::Test {
protected:
    // The arguments are scale, file, record and data, with the selector left at its default. The
    // check is an EXPECT because Google Test's ASSERT macros cannot be used in a constructor.
    VandsimEngine() : engine({5}) { EXPECT_TRUE(engine.putRecord(5, 1, 10, bytesOf(kApples))); }

    std::vector<Reply> send(const Bytes& wire) { return engine.feed(wire); }
    // Takes the request without frame marks or checksum and lets wireRequest make the wire form.
    // Tests that need a wrong checksum or a wrong escape spell out the wire bytes and use send
    // instead.
    std::vector<Reply> request(const Bytes& request) { return engine.feed(wireRequest(request)); }
    // Unwraps a reply that must be the sole one. ASSERT macros need a void function, so the count
    // is checked with EXPECT and an empty list gives empty bytes instead of indexing past its end.
    Bytes only(const std::vector<Reply>& replies) {
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? Bytes{} : replies[0].bytes;
    }

    Engine engine;
};

TEST_F(VandsimEngine, AnswersARecordReadWithTheStoredRecord) {
    EXPECT_EQ(only(send(bytesOf(kReadApples))), bytesOf(kApplesReply));

    // Byte by byte, the serial collector gives the same answer.
    std::vector<Reply> replies;
    // The engine has to keep the partial frame between calls. Replies are gathered over the whole
    // loop, so an early, repeated or missing answer fails the count in only().
    for (uint8_t b : bytesOf(kReadApples)) {
        std::vector<Reply> r = engine.feed(&b, 1);
        replies.insert(replies.end(), r.begin(), r.end());
    }
    EXPECT_EQ(only(replies), bytesOf(kApplesReply));
}

TEST_F(VandsimEngine, StoresAWriteAndReadsItBack) {
    // Write of PLU 3, 32 data bytes: 0x7C..0x7F included, to cross the escapes.
    Bytes data;
    // The values run from 0x70 to 0x8F, so 0x7C to 0x7F sit at indexes 12 to 15 with plain bytes
    // on both sides.
    for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(0x70 + i));
    Bytes write = bytesOf("85 00 51 01 03 00 00");
    write.insert(write.end(), data.begin(), data.end());
    // 'q' and the request's header from the file number on; checksum of
    // 05 71 01 03 is 0x86.
    EXPECT_EQ(only(request(write)), bytesOf("7c 7c 00 05 71 01 03 00 00 86 7d"));
    EXPECT_EQ(engine.record(5, 1, 3), data);

    const Bytes reply = replyBody(only(request(bytesOf("85 00 50 01 03 00 00"))));
    // The body is 7 header bytes, 32 data bytes and 1 checksum byte, 40 in all. This is an ASSERT
    // because the iterators below are only valid for that length.
    ASSERT_EQ(reply.size(), 7u + 32u + 1u);
    EXPECT_EQ(Bytes(reply.begin() + 7, reply.end() - 1), data);
    // The checksum is the value that brings the sum of the whole body, itself included, to 0
    // modulo 256. For the write reply above, 05+71+01+03 is 0x7A, and 0x7A+0x86 is 0x100.
    EXPECT_EQ(byteSum(reply), 0u);

    // A shorter write fills the front of the record and keeps the rest.
    EXPECT_TRUE(engine.putRecord(5, 26, 0, Bytes(36, 0xAA)));
    // File 0x1a is the 26 seeded above. Five data bytes go into a 36-byte record, so bytes 5 to 35
    // must still read 0xAA.
    request(bytesOf("85 00 51 1a 00 00 00 01 02 03 04 05"));
    Bytes expected(36, 0xAA);
    for (int i = 0; i < 5; ++i) expected[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(engine.record(5, 26, 0), expected);
}

TEST_F(VandsimEngine, RecordsDifferBySelector) {
    // File 0x2f is 47, and the last header byte, 03, is the selector. The record number is 0 for
    // both reads below, so the selector alone tells the two records apart.
    request(bytesOf("85 00 51 2f 00 00 03 11 22"));  // label 3, record 0
    EXPECT_EQ(engine.record(5, 47, 0, 3)[0], 0x11);
    // Selector 0 was not written, and it reads as 32 zero bytes rather than as an empty result.
    EXPECT_EQ(engine.record(5, 47, 0, 0), Bytes(32, 0));
}

TEST_F(VandsimEngine, SpecialCommandsGetAReplyAndChangeTheScale) {
    // bloq: 'J' with value 255; reply 'j' and the request's bytes 3 to 6.
    // Checksum of 05 6a c1 04 00 ff: sum 0x233, checksum 0xcd.
    EXPECT_EQ(only(request(bytesOf("85 00 4a c1 04 00 ff"))), bytesOf("7c 7c 00 05 6a c1 04 00 ff cd 7d"));
    EXPECT_TRUE(engine.status(5).blocked);
    EXPECT_EQ(engine.status(5).blockCount, 1u);

    // clrgt 2, then its confirming 'j' frame, which gets no answer.
    const Bytes clear = replyBody(only(request(bytesOf("85 00 4a 5f 00 00 02"))));
    EXPECT_EQ(clear[2], 0x6A);
    EXPECT_EQ(byteSum(clear), 0u);
    // Here the value follows the command byte directly, while the clear request carries it in its
    // last byte. An answer to a confirmation would show up as a non-empty list.
    EXPECT_TRUE(request(bytesOf("85 00 6a 02")).empty());
    // This is a copy of the status, so it has to be taken after both the clear and its
    // confirmation to show the two counts.
    const vandsim::ScaleStatus st = engine.status(5);
    EXPECT_EQ(st.clearCount, 1u);
    EXPECT_EQ(st.lastClearValue, 2);
    EXPECT_EQ(st.confirmCount, 1u);
    EXPECT_EQ(st.lastConfirmValue, 2);

    // Password 123456 in packed BCD; reply 'o'.
    const Bytes pass = replyBody(only(request(bytesOf("85 00 4f 12 34 56"))));
    // Sum of 05 6f 12 34 56 is 0x110: checksum 0xf0.
    EXPECT_EQ(pass, bytesOf("00 05 6f 12 34 56 f0"));
    // Each BCD byte gives two digits, high half first: 12 34 56 becomes the six characters
    // "123456".
    EXPECT_EQ(engine.status(5).password, "123456");
}

TEST_F(VandsimEngine, RefusesWhatTheScaleDoesNotHave) {
    // The refusal: PC, scale, NAK, 0xEE; a record command's refusal names the
    // record and selector asked for.
    struct Case {
        const char* name;
        // Record numbers travel low byte first: 10 27 is 0x2710, which is 10000, and 02 01 is
        // record 258.
        const char* request;
        const char* refusal;  // without the checksum
    };
    const Case cases[] = {
        {"PLU beyond the capacity", "85 00 50 01 10 27 03", "00 05 15 ee 10 27 03"},  // record 10000
        {"unknown file", "85 00 50 63 02 01 00", "00 05 15 ee 02 01 00"},
        {"write longer than the record", "85 00 51 21 00 00 00 01 02 03", "00 05 15 ee 00 00 00"},
        {"unknown command", "85 00 5a 01 00 00 00", "00 05 15 ee"},
    };
    for (const Case& c : cases) {
        const Bytes reply = only(request(bytesOf(c.request)));
        // The shortest refusal here is the one for the unknown command: two start marks, four body
        // bytes, checksum and end mark make 8. The ASSERT keeps the slices below within the reply.
        ASSERT_GE(reply.size(), 8u) << c.name;
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 2), bytesOf("7c 7c")) << c.name;
        const Bytes body = replyBody(reply);
        ASSERT_FALSE(body.empty()) << c.name;
        EXPECT_EQ(Bytes(body.begin(), body.end() - 1), bytesOf(c.refusal)) << c.name;
        EXPECT_EQ(byteSum(body), 0u) << c.name;
    }
    // File 33 is the 0x21 of the oversized write. Its record holds 2 bytes and 3 were sent; the
    // refusal must store none of them, not even the two that would fit.
    EXPECT_EQ(engine.record(5, 33, 0), Bytes(2, 0));
}

TEST_F(VandsimEngine, IgnoresWhatItCannotTrust) {
    struct Case {
        const char* name;
        Bytes wire;
    };
    // Each frame has a single defect. The ones built by wireRequest are otherwise well formed, and
    // the bad checksum is 0x21 where the correct read has 0x20.
    const Case cases[] = {
        {"another scale", wireRequest(bytesOf("86 00 50 01 0a 00 00"))},
        {"bad checksum", bytesOf("7c 7c 85 00 50 01 0a 00 00 21 7d")},
        {"read with a data byte", wireRequest(bytesOf("85 00 50 01 0a 00 00 00"))},
        {"escape of a value above 3", bytesOf("7c 7c 85 00 50 01 0a 00 7e 05 20 7d")},
    };
    for (const Case& c : cases) EXPECT_TRUE(send(c.wire).empty()) << c.name;
    const vandsim::EngineCounters n = engine.counters();
    // The request count includes frames that get no answer, and each frame then falls under one
    // cause: 1 + 1 + 2 = 4. The read with extra data and the bad escape both count as malformed.
    EXPECT_EQ(n.requests, 4u);
    EXPECT_EQ(n.notAddressed, 1u);
    EXPECT_EQ(n.badChecksums, 1u);
    EXPECT_EQ(n.malformed, 2u);
}

TEST(VandsimEngineAddress, ModeTAndScaleZeroAreAnswered) {
    // The order matters: 124 comes first, so it is the scale that answers for address 0 below.
    Engine engine({124, 7});
    // Scale 124 in mode 'T': address 0x7C, escaped on the wire; origin 0x7C.
    const std::vector<Reply> t = engine.feed(bytesOf("7c 7c 7e 00 00 50 01 01 00 00 32 7d"));
    ASSERT_EQ(t.size(), 1u);
    // The origin 0x7C takes two bytes on the wire, 7e 00, so the first six bytes end at the 'p'.
    // In the scale 0 reply below the origin takes one byte, and six bytes reach the file number as
    // well.
    EXPECT_EQ(Bytes(t[0].bytes.begin(), t[0].bytes.begin() + 6), bytesOf("7c 7c 00 7e 00 70"));
    // Scale 0 in mode 'T' (the EPROM area, file 200) is answered by the
    // first scale, with origin 0.
    const std::vector<Reply> zero = engine.feed(wireRequest(bytesOf("00 00 50 c8 00 00 00")));
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(Bytes(zero[0].bytes.begin(), zero[0].bytes.begin() + 6), bytesOf("7c 7c 00 00 70 c8"));
}

// What a fault leaves of the normal reply.
using Check = std::function<void(const std::vector<Reply>&, const Bytes& normal)>;
// Ties a fault to its command-line text and to a check that compares the replies with the normal
// one. The same check serves whether the fault comes from a rule, a schedule or a magic record
// number.
struct FaultCase {
    FaultKind kind;
    const char* text;
    Check check;
};

// Compares the bytes only. Delay and port are separate fields of a reply, so the checks for those
// faults call this first and then look at their field.
void expectSame(const std::vector<Reply>& r, const Bytes& normal, size_t count) {
    ASSERT_EQ(r.size(), count);
    for (const Reply& one : r) EXPECT_EQ(one.bytes, normal);
}

const std::vector<FaultCase>& faultCases() {
    // The order of this list is part of the test: the magic record test takes the record number
    // from the index, base + 1 for silence, base + 2 for checksum and so on. A new entry in the
    // middle would shift the ones after it.
    static const std::vector<FaultCase> cases = {
        {FaultKind::Silence, "silence", [](const auto& r, const auto&) { EXPECT_TRUE(r.empty()); }},
        {FaultKind::BadChecksum, "checksum",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             const Bytes body = replyBody(r[0].bytes), good = replyBody(normal);
             ASSERT_EQ(body.size(), good.size());
             EXPECT_EQ(Bytes(body.begin(), body.end() - 1), Bytes(good.begin(), good.end() - 1));
             // Everything before the checksum is unchanged, so the non-zero sum must come from the
             // checksum byte itself.
             EXPECT_NE(byteSum(body), 0u);
         }},
        {FaultKind::Nack, "nack",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             const Bytes body = replyBody(r[0].bytes), good = replyBody(normal);
             ASSERT_EQ(body.size(), 8u);
             EXPECT_EQ(body[2], 0x15);
             EXPECT_EQ(body[3], 0xEE);
             // The refusal carries record and selector at the same offsets, 4 to 6, as the normal
             // reply. For APPLES these are 0a 00 00.
             EXPECT_EQ(Bytes(body.begin() + 4, body.begin() + 7), Bytes(good.begin() + 4, good.begin() + 7));
             EXPECT_EQ(byteSum(body), 0u);
         }},
        {FaultKind::OtherScale, "other-scale",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             const Bytes body = replyBody(r[0].bytes), good = replyBody(normal);
             EXPECT_NE(body[1], good[1]);
             EXPECT_EQ(Bytes(body.begin() + 2, body.end() - 1), Bytes(good.begin() + 2, good.end() - 1));
             // The sum is still right with the changed origin, so a receiver can notice this fault
             // only by comparing the address.
             EXPECT_EQ(byteSum(body), 0u);
         }},
        {FaultKind::OtherRecord, "other-record",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             const Bytes body = replyBody(r[0].bytes), good = replyBody(normal);
             // Both bytes of the record number must differ. For record 10, going to 11 would
             // change only the low byte, 0a 00 to 0b 00, and fail the next check.
             EXPECT_NE(body[4], good[4]);
             EXPECT_NE(body[5], good[5]);
             EXPECT_EQ(Bytes(body.begin() + 6, body.end() - 1), Bytes(good.begin() + 6, good.end() - 1));
             EXPECT_EQ(byteSum(body), 0u);
         }},
        {FaultKind::Garbage, "garbage",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             const Bytes& b = r[0].bytes;
             ASSERT_GT(b.size(), normal.size());
             const size_t junk = b.size() - normal.size();
             EXPECT_EQ(Bytes(b.begin() + junk, b.end()), normal);
             // A pair of 0x7C in the noise would look like the start of a frame.
             for (size_t i = 0; i + 1 < junk; ++i) EXPECT_FALSE(b[i] == 0x7C && b[i + 1] == 0x7C);
             // A 0x7C as the last noise byte would pair with the first start mark and make the
             // frame seem to begin one byte early.
             EXPECT_NE(b[junk - 1], 0x7C);
         }},
        {FaultKind::Truncated, "truncated",
         [](const auto& r, const auto& normal) {
             ASSERT_EQ(r.size(), 1u);
             // Only the closing 0x7D is missing, so the receiver holds a full body but sees no end
             // of frame.
             EXPECT_EQ(r[0].bytes, Bytes(normal.begin(), normal.end() - 1));
         }},
        {FaultKind::Delay, "delay=250",
         [](const auto& r, const auto& normal) {
             expectSame(r, normal, 1);
             EXPECT_EQ(r[0].delayMs, 250u);
         }},
        {FaultKind::Duplicate, "duplicate", [](const auto& r, const auto& normal) { expectSame(r, normal, 2); }},
        {FaultKind::OtherPort, "other-port",
         [](const auto& r, const auto& normal) {
             expectSame(r, normal, 1);
             EXPECT_TRUE(r[0].otherPort);
         }},
    };
    return cases;
}

TEST_F(VandsimEngine, EachFaultSpoilsTheReplyItsWay) {
    const Bytes normal = bytesOf(kApplesReply);
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.text);
        // From the command-line text, for every request.
        vandsim::FaultRule rule;
        std::string error;
        ASSERT_TRUE(vandsim::parseFaultRule(c.text, rule, error)) << error;
        // The engine lives through the whole loop, so the rule of the previous fault must go
        // before the next one is added.
        engine.clearFaults();
        engine.addFault(rule);
        c.check(send(bytesOf(kReadApples)), normal);

        // Scheduled for the 2nd request from now only.
        engine.clearFaults();
        // The request count keeps growing over the loop. In the first round one request has been
        // made, so next is 2 and the fault is set for request 3; requests 2 and 4 must come back
        // normal.
        const uint32_t next = engine.counters().requests + 1;
        engine.scheduleFault(c.kind, next + 1, rule.value);
        expectSame(send(bytesOf(kReadApples)), normal, 1);
        c.check(send(bytesOf(kReadApples)), normal);
        expectSame(send(bytesOf(kReadApples)), normal, 1);
    }
}

TEST_F(VandsimEngine, MagicRecordNumbersAskForTheirFault) {
    // No rule is in place here, so the fault can come only from the record number asked for.
    engine.clearFaults();
    for (size_t k = 0; k < faultCases().size(); ++k) {
        const FaultCase& c = faultCases()[k];
        SCOPED_TRACE(c.text);
        // The check in the list wants 250 ms, but the default is 500. The index still advances, so
        // the faults after this one keep their record numbers.
        if (c.kind == FaultKind::Delay) continue;  // its delay is the default one
        const uint32_t record = vandsim::kMagicRecordBase + 1 + static_cast<uint32_t>(k);
        const uint8_t lo = record & 0xFF, hi = record >> 8;
        // The magic record reads as a blank PLU record.
        Bytes body = {0x00, 0x05, 0x70, 0x01, lo, hi, 0x00};
        body.resize(7 + 32, 0);
        // Negating the sum and keeping the low 8 bits gives the byte that brings the total to 0.
        // It must be added before the escaping, which works on the finished body.
        body.push_back(static_cast<uint8_t>(-byteSum(body)));
        Bytes normal = {0x7C, 0x7C};
        for (uint8_t b : body) {
            // A body byte from 0x7C to 0x7F is sent as 0x7E and its low two bits, so 0x7D becomes
            // 7e 01. The record bytes and the checksum can fall in that range; the frame marks are
            // added outside the loop and stay plain.
            const bool escaped = b >= 0x7C && b <= 0x7F;
            if (escaped) normal.push_back(0x7E);
            normal.push_back(escaped ? b & 3 : b);
        }
        normal.push_back(0x7D);
        c.check(request(Bytes{0x85, 0x00, 0x50, 0x01, lo, hi, 0x00}), normal);
    }
}

TEST(VandsimFaults, ParsesTheCommandLineSyntax) {
    using Trigger = vandsim::FaultRule::Trigger;
    struct Case {
        const char* text;
        FaultKind kind;
        uint32_t value;
        Trigger trigger;
        uint32_t first, last;
        double chance;
    };
    // A number after @ is a range of one request, so "nack@3" gives first and last 3. No @ and
    // "@*" both mean every request, and a missing value takes the default of its kind: 500 for
    // delay, 257 for other-record.
    const Case good[] = {
        {"nack@3", FaultKind::Nack, 0, Trigger::Range, 3, 3, 0},
        {"silence@2", FaultKind::Silence, 0, Trigger::Range, 2, 2, 0},
        {"checksum:p=0.1", FaultKind::BadChecksum, 0, Trigger::Chance, 0, 0, 0.1},
        {"delay=500@1", FaultKind::Delay, 500, Trigger::Range, 1, 1, 0},
        {"delay", FaultKind::Delay, 500, Trigger::Every, 0, 0, 0},
        {"other-record=1@2-4", FaultKind::OtherRecord, 1, Trigger::Range, 2, 4, 0},
        {"other-record", FaultKind::OtherRecord, 257, Trigger::Every, 0, 0, 0},
        {"garbage@*", FaultKind::Garbage, 0, Trigger::Every, 0, 0, 0},
        {"other-port", FaultKind::OtherPort, 0, Trigger::Every, 0, 0, 0},
    };
    for (const Case& c : good) {
        vandsim::FaultRule rule;
        std::string error;
        ASSERT_TRUE(vandsim::parseFaultRule(c.text, rule, error)) << c.text << ": " << error;
        EXPECT_EQ(rule.kind, c.kind) << c.text;
        EXPECT_EQ(rule.value, c.value) << c.text;
        EXPECT_EQ(rule.trigger, c.trigger) << c.text;
        // first and last have a meaning only for a range, so they are not compared for the other
        // triggers.
        if (c.trigger == Trigger::Range) {
            EXPECT_EQ(rule.first, c.first) << c.text;
            EXPECT_EQ(rule.last, c.last) << c.text;
        }
        EXPECT_DOUBLE_EQ(rule.chance, c.chance) << c.text;
    }
    // Among these are a value for a kind that takes none, request 0 (requests count from 1), a
    // range that runs backwards and a chance above 1. Each must also leave an error text.
    for (const char* bad : {"bogus", "nack=3", "delay=x", "delay=", "nack@0", "nack@5-3", "nack@x", "checksum:p=2",
                            "checksum:p=", "nack#1", ""}) {
        vandsim::FaultRule rule;
        std::string error;
        EXPECT_FALSE(vandsim::parseFaultRule(bad, rule, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Which of n requests a chance rule hits.
std::string chanceHits(double chance, uint32_t seed, int n) {
    // A new plan for each call makes the random sequence start from the seed, so two calls with
    // the same arguments can be compared.
    vandsim::FaultPlan plan;
    vandsim::FaultRule rule;
    rule.kind = FaultKind::Nack;
    rule.trigger = vandsim::FaultRule::Trigger::Chance;
    rule.chance = chance;
    plan.add(rule);
    plan.seed(seed);
    std::string hits;
    // Requests are numbered from 1. An empty selection means that the rule did not fire, so the
    // string has one character per request.
    for (int i = 1; i <= n; ++i) hits += plan.select(static_cast<uint32_t>(i)).empty() ? '.' : 'x';
    return hits;
}

TEST(VandsimFaults, ChanceFollowsTheSeed) {
    EXPECT_EQ(chanceHits(1.0, 7, 64), std::string(64, 'x'));
    EXPECT_EQ(chanceHits(0.0, 7, 64), std::string(64, '.'));
    const std::string half = chanceHits(0.5, 7, 64);
    EXPECT_EQ(half, chanceHits(0.5, 7, 64));
    // A different seed must change the pattern, or the seed would have no effect. The two checks
    // after this make sure that a chance of 0.5 neither hits nor misses all 64 requests.
    EXPECT_NE(half, chanceHits(0.5, 8, 64));
    EXPECT_NE(half.find('x'), std::string::npos);
    EXPECT_NE(half.find('.'), std::string::npos);
}

TEST(VandsimFrameLog, OneLineOfHexPerFrameAsReceived) {
    const std::string path = ::testing::TempDir() + "sim_frame_log.txt";
    Engine engine({124});
    std::string error;
    ASSERT_TRUE(engine.openFrameLog(path, error)) << error;
    // Noise before the frame is not part of it; the escape pair is kept as received.
    engine.feed(bytesOf("00 41 7c 7c 7e 00 00 50 01 01 00 00 32 7d"));
    // This frame arrives as a datagram rather than through the serial collector, and must land in
    // the same log. Its address 0xFC is scale 124 in mode 'S' and needs no escape.
    engine.handleDatagram(bytesOf("7c 7c fc 00 50 01 01 00 00 b2 7d"));
    const std::vector<std::string> expected = {
        "7c 7c 7e 00 00 50 01 01 00 00 32 7d",
        "7c 7c fc 00 50 01 01 00 00 b2 7d",
    };
    EXPECT_EQ(engine.frameLog(), expected);

    // The engine is still alive and its log still open, so the lines must already have reached the
    // file after each frame, not only on closing.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);
    std::remove(path.c_str());
}

}  // namespace

// SPDX-License-Identifier: MIT
// What each fault does to the gateway box's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway_test_util.h"
#include "vandsim/gateway_box.h"
#include "vandsim/gateway_wire.h"

namespace {

using gwtest::frame;
using gwtest::joined;
using gwtest::recordFrame;
using gwtest::wire;
using vandsim::Bytes;
using vandsim::FaultKind;
using vandsim::Reply;

// The text after the record number is 16 columns wide, so the eight characters of the version are
// followed by eight blanks. The stored record has 24 bytes.
const std::string kLine = "S 05 00 SIM 1.00        ";  // version record of scale 5
const std::string kRead = frame("2S 05450000000000000000");
const std::string kWrite = frame("3S 05450000000000000000");
// Written out rather than built with frame(), because the NUL after the ETX belongs to it.
const std::string kAnalysis = "<STX>E0000a58<ETX><NUL>";

// A record frame with check digits of the caller's choice, to build a wrong one. digits must be
// below 100; 7 gives "07".
std::string withDigits(const std::string& line, unsigned digits) {
    const std::string d{static_cast<char>('0' + digits / 10), static_cast<char>('0' + digits % 10)};
    return "<STX>" + line + "<CR><LF>" + d + "<ETX>";
}

class VandsimGatewayFaults : public ::testing::Test {
protected:
    // The constructor body runs once engine and box exist. EXPECT is needed here, since the ASSERT
    // macros cannot be used in a constructor.
    VandsimGatewayFaults() {
        Bytes version(24, 0);
        const std::string text = "SIM 1.00";
        std::copy(text.begin(), text.end(), version.begin());
        EXPECT_TRUE(engine.putRecord(5, 45, 0, version));
    }
    static vandsim::FaultRule parsed(const std::string& rule) {
        vandsim::FaultRule r;
        std::string error;
        EXPECT_TRUE(vandsim::parseFaultRule(rule, r, error)) << error;
        return r;
    }
    // Replaces the rules of the shared box by this one and feeds it. A read or write under way and
    // the scale status stay as they were, so a test can break a conversation in the middle.
    std::vector<Reply> fault(const std::string& rule, const std::string& in) {
        box.clearFaults();
        box.addFault(parsed(rule));
        return box.feed(wire(in));
    }
    // A new box has no read under way and no requests counted, so the cases cannot influence each
    // other. The records come from the shared engine.
    std::vector<Reply> faultOnANewBox(const std::string& rule, const std::string& in) {
        vandsim::GatewayBox fresh(engine);
        fresh.addFault(parsed(rule));
        return fresh.feed(wire(in));
    }
    vandsim::Engine engine{{5}};
    vandsim::GatewayBox box{engine};
};

TEST_F(VandsimGatewayFaults, EachFaultSpoilsTheAnswerItsWay) {
    // Taken from the helper, so that the checksum case can expect the next number; the modulo
    // there turns 99 into 00.
    const unsigned digits = std::stoi(gwtest::digits(kLine));
    struct Case {
        const char* rule;
        std::string in;
        std::string out;  // all replies joined
        // Checked apart, because the joined bytes do not show how many replies they came in.
        size_t replies;
    };
    // The request matters as much as the rule. A fault that finds nothing to spoil leaves the
    // answer as it is: no-crlf on a read, or double-ack where a frame follows the ACK. Endless
    // sends an STX and then the digits 0 to 9 over and over, without an ETX. With ack-storm=3 the
    // three ACKs come in two replies, two and then one.
    const std::vector<Case> cases = {
        {"silence", kRead, "", 0},
        {"nack", kRead, "<NAK>", 1},
        {"checksum", kRead, "<ACK>" + withDigits(kLine, (digits + 1) % 100), 1},
        {"garbage", kRead, "<NUL>U|A<ff><ACK>" + recordFrame(kLine), 1},
        {"truncated", kRead, "<ACK><STX>" + kLine + "<CR><LF>" + gwtest::digits(kLine), 1},
        {"endless=24", kRead, "<ACK><STX>012345678901234567890123", 1},
        {"duplicate", kRead, "<ACK>" + recordFrame(kLine) + "<ACK>" + recordFrame(kLine), 2},
        {"no-crlf", kAnalysis, "L1:5 <CR><LF>L2: <CR><LF>L3: <CR><LF>L4: <CR><LF><EOT>", 1},
        {"truncated", kAnalysis, "<CR><LF>L1:5 <CR><LF>L2: <CR><LF>L3: <CR><LF>L4: <CR><LF>", 1},
        {"endless=3", kAnalysis, "<STX>012", 1},
        {"endless=3", "<ENQ>", "<ACK><STX>012", 1},
        {"checksum", frame("BHC1040005000"), "<STX>bH0572<ETX>", 1},  // b H 0 5 add up to 271
        {"no-crlf", kRead, "<ACK>" + recordFrame(kLine), 1},    // only the analysis has a CR LF to lose
        {"other-scale", kRead, "<ACK>" + recordFrame("S 06" + kLine.substr(4)), 1},
        {"other-scale", frame("BHC1040005000"), frame("bH06"), 1},
        {"short-line=8", kRead, "<ACK>" + recordFrame(kLine.substr(0, 8)), 1},
        {"double-ack", kWrite, "<ACK><ACK>", 2},
        {"double-ack", kRead, "<ACK>" + recordFrame(kLine), 1},  // an ACK with a frame is no lone ACK
        {"ack-storm=3", kWrite, "<ACK><ACK><ACK>", 2},
        {"ack-storm=3", "<ENQ>", "<ACK><ACK><ACK>", 2},
        {"ack-storm=3", kRead, "<ACK>" + recordFrame(kLine), 1},  // answered by a frame: no storm
        {"nack", "<ACK>", "", 0},                                // no read under way: nothing to refuse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " on " + c.in);
        const std::vector<Reply> replies = faultOnANewBox(c.rule, c.in);
        EXPECT_EQ(replies.size(), c.replies);
        EXPECT_EQ(joined(replies), wire(c.out)) << vandsim::gateway::renderBytes(joined(replies));
    }
}

// The delay is handed over in the reply and not waited for, and the bytes are the same as without
// the fault.
TEST_F(VandsimGatewayFaults, DelayTravelsWithTheAnswer) {
    const std::vector<Reply> replies = fault("delay=250", kRead);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].delayMs, 250u);
    EXPECT_EQ(replies[0].bytes, wire("<ACK>" + recordFrame(kLine)));
}

TEST_F(VandsimGatewayFaults, ARefusedOrUnansweredRequestIsNotCarriedOut) {
    // The read does not start: its ACK finds nothing under way.
    EXPECT_TRUE(fault("silence", kRead).empty());
    // Without this the silence rule would swallow the ACK as well, and the empty answer would
    // prove nothing.
    box.clearFaults();
    EXPECT_TRUE(box.feed(wire("<ACK>")).empty());

    // The ACK of the first frame is refused: the read stays where it was.
    EXPECT_EQ(joined(box.feed(wire(kRead))), wire("<ACK>" + recordFrame(kLine)));
    EXPECT_EQ(joined(fault("nack", "<ACK>")), wire("<NAK>"));
    box.clearFaults();
    // The range had a single record, so the ACK now accepted brings the end frame. Had the refused
    // one counted, the read would be over and this one would meet silence.
    EXPECT_EQ(joined(box.feed(wire("<ACK>"))), wire(gwtest::kEndFrame));

    // A refused password is not taken.
    EXPECT_EQ(joined(fault("nack", frame("BOS 05123456"))), wire("<NAK>"));
    EXPECT_EQ(box.status(5).password, "");
}

// The ACK and its copy are separate replies, and the value of the rule is the delay of the copy
// alone.
TEST_F(VandsimGatewayFaults, TheCopyOfADoubledAckFollowsLater) {
    const std::vector<Reply> replies = fault("double-ack=40", kWrite);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].delayMs, 0u);
    EXPECT_EQ(replies[1].delayMs, 40u);
    EXPECT_EQ(joined(replies), wire("<ACK><ACK>"));
}

// Five ACKs are split into three at once, the half rounded up, and two single ones that follow
// with delays of 1 and 2.
TEST_F(VandsimGatewayFaults, AStormTricklesOnAfterItsFirstHalf) {
    const std::vector<Reply> replies = fault("ack-storm=5", kWrite);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].bytes, wire("<ACK><ACK><ACK>"));
    EXPECT_EQ(replies[1].delayMs, 1u);
    EXPECT_EQ(replies[2].delayMs, 2u);
}

TEST_F(VandsimGatewayFaults, AStormedRequestIsNotCarriedOut) {
    // A line in place of whose ACK the box storms is not stored.
    const std::string line = "S 05 00 NEW 2.00        ";
    // Opened before the fault is set, so that the storm hits the line and not the request for the
    // write.
    box.feed(wire(kWrite));
    EXPECT_EQ(joined(fault("ack-storm=2", recordFrame(line))), wire("<ACK><ACK>"));
    EXPECT_EQ(box.counters().linesStored, 0u);
    // A write that did not start takes no line.
    vandsim::GatewayBox fresh(engine);
    fresh.addFault(parsed("ack-storm@1"));
    // Without a value the storm has 16 ACKs; 0x06 is the ACK byte.
    EXPECT_EQ(joined(fresh.feed(wire(kWrite))), Bytes(16, 0x06));
    // The rule covers request 1 only, so this answer is the box's own: a line without a write is
    // refused.
    EXPECT_EQ(joined(fresh.feed(wire(recordFrame(line)))), wire("<NAK>"));
}

TEST_F(VandsimGatewayFaults, ALateAnswerGoesOutWithTheNextOne) {
    EXPECT_TRUE(fault("late", frame("BHC1040005000")).empty());
    EXPECT_TRUE(box.status(5).blocked);  // carried out, only its answer waits
    box.clearFaults();
    // A request without an answer leaves it waiting.
    EXPECT_TRUE(box.feed(wire(frame("BjC1040005000"))).empty());
    // This request has an answer of its own, and the one held back goes out in front of it.
    EXPECT_EQ(joined(box.feed(wire(frame("BJC1040005002")))), wire(frame("bH05") + frame("bJ05")));
}

TEST_F(VandsimGatewayFaults, AReadGoesOnPastItsRange) {
    Bytes data(24, 0);
    EXPECT_TRUE(engine.putRecord(5, 45, 0, data));
    // The range is record 1 alone. With past-range=2 there are two frames more, three in all;
    // without a value no end is seen within the ten frames the loop allows.
    const struct {
        const char* rule;
        unsigned frames;  // record frames before the end frame, up to 10
    } cases[] = {{"past-range=2", 3}, {"past-range", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        std::string all = vandsim::gateway::renderBytes(joined(fault(c.rule, frame("2S 05400000010000010000"))));
        // The rule is needed only for the request that starts the read: the read keeps going past
        // its range after the rule has been removed.
        box.clearFaults();
        unsigned frames = 0;
        // all holds just the latest answer. Each round counts the record frame in it and fetches
        // the next one, so the end frame stops the loop without being counted.
        for (; frames < 10 && all.find("<EOT>") == std::string::npos; ++frames)
            all = vandsim::gateway::renderBytes(joined(box.feed(wire("<ACK>"))));
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(VandsimGatewayFaults, AFaultForAScaleSpoilsOnlyItsRequests) {
    vandsim::Engine two{{5, 7}};
    vandsim::GatewayBox fresh(two);
    vandsim::FaultRule rule = parsed("nack");
    // Set in the parsed rule afterwards; the rule applies to all scales until this is done.
    rule.scale = 7;
    fresh.addFault(rule);
    EXPECT_EQ(joined(fresh.feed(wire(frame("BHC1040007000")))), wire("<NAK>"));
    EXPECT_EQ(joined(fresh.feed(wire(frame("BHC1040005000")))), wire(frame("bH05")));
    // The ACK of a write under way belongs to the write's scale.
    EXPECT_EQ(joined(fresh.feed(wire(frame("3S 05450000000000000000")))), wire("<ACK>"));
    EXPECT_EQ(joined(fresh.feed(wire(frame("3T 07450000000000000000")))), wire("<NAK>"));
    // ENQ names no scale, and the rule for scale 7 leaves it alone although the request just
    // refused was one for that scale.
    EXPECT_EQ(joined(fresh.feed(wire("<ENQ>"))), wire("<ACK>"));
}

TEST_F(VandsimGatewayFaults, ARangeGivesRefusalsInARow) {
    // Scheduled by request number, counted from 1, so the second and third ENQ are refused. The
    // rule with 5-6 covers both ends of its range.
    box.scheduleFault(FaultKind::Nack, 2);
    box.scheduleFault(FaultKind::Nack, 3);
    vandsim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(vandsim::parseFaultRule("silence@5-6", rule, error)) << error;
    box.addFault(rule);
    std::string answers;
    for (int i = 0; i < 7; ++i) answers += vandsim::gateway::renderBytes(joined(box.feed(wire("<ENQ>")))) + ",";
    // Each comma closes one request, so the two empty places are the silent ones, 5 and 6.
    EXPECT_EQ(answers, "<ACK>,<NAK>,<NAK>,<ACK>,,,<ACK>,");
    // Silence is not counted as a refusal.
    EXPECT_EQ(box.counters().refusals, 2u);
}

TEST(VandsimGatewayFaultRules, GatewayKindsParse) {
    vandsim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(vandsim::parseFaultRule("endless@4", rule, error)) << error;
    EXPECT_EQ(rule.kind, FaultKind::Endless);
    // The value used when the rule gives none.
    EXPECT_EQ(rule.value, 1000u);
    ASSERT_TRUE(vandsim::parseFaultRule("endless=300:p=0.5", rule, error)) << error;
    EXPECT_EQ(rule.value, 300u);
    for (const char* text : {"double-ack=30", "ack-storm=5", "past-range=3", "short-line=12"}) {
        EXPECT_TRUE(vandsim::parseFaultRule(text, rule, error)) << error;
        // Name and value put together again must give the text that was parsed, so faultName and
        // the parser have to agree on the spelling.
        EXPECT_EQ(std::string(vandsim::faultName(rule.kind)) + "=" + std::to_string(rule.value), text);
    }
    EXPECT_TRUE(vandsim::parseFaultRule("late@2", rule, error)) << error;
    // This kind takes no value, and one that is given makes the rule invalid instead of being
    // ignored.
    EXPECT_FALSE(vandsim::parseFaultRule("late=2", rule, error));
    ASSERT_TRUE(vandsim::parseFaultRule("no-crlf", rule, error)) << error;
    EXPECT_EQ(rule.kind, FaultKind::NoCrLf);
    EXPECT_FALSE(vandsim::parseFaultRule("no-crlf=2", rule, error));
    // The magic records of the Direct scale stay those of its own ten faults.
    FaultKind kind;
    // Offset 10 is the last one with a fault of its own; 11 must be refused although there are
    // more kinds of fault than that.
    EXPECT_TRUE(vandsim::magicFault(vandsim::kMagicRecordBase + 10, kind));
    EXPECT_EQ(kind, FaultKind::OtherPort);
    EXPECT_FALSE(vandsim::magicFault(vandsim::kMagicRecordBase + 11, kind));
}

}  // namespace

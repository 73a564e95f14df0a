// SPDX-License-Identifier: MIT
// The Direct protocol over a pty against the simulated scale.
#include <cstdint>
#include <thread>

#include "session.h"

namespace {

using vandsim::FaultKind;
using vandsim::FaultRule;

TEST_F(Session, ReadingPlusTenToTwelveFollowsTheRoadOfOneRequest) {
    ASSERT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord()));
    OpenSerial();
    setdebug(1, 1, 1, 1);

    ASSERT_EQ(plr('S', 5, 10, 12, buffer.data(), 0), 0);

    // A range of three records is three requests, one for each record. The record number goes low
    // byte first (0a 00 is 10), and the byte before 7d brings the sum of the bytes after the 7c
    // pair to zero modulo 256: 85 + 50 + 01 + 0a = e0, and e0 + 20 = 100.
    EXPECT_EQ(server.frameLog(), (std::vector<std::string>{
                                     "7c 7c 85 00 50 01 0a 00 00 20 7d",
                                     "7c 7c 85 00 50 01 0b 00 00 1f 7d",
                                     "7c 7c 85 00 50 01 0c 00 00 1e 7d",
                                 }));
    // Only record 10 was stored. The other two come back as lines of zeros, not as an error, so
    // the call still returns 0.
    EXPECT_EQ(Lines(buffer.data()),
              (std::vector<std::string>{kApplesLine, EmptyPluLine(11), EmptyPluLine(12)}));

    std::string log = LogAfterStop();
    for (const char* piece : {"| I|6|ExeCmdDire|PLR S 5 10 12 0\r\n",
                              "|IS|4|DoCmd     |  [STXL] [STXL] 85 00 50 01 0a 00 00 20 [ETXL] \r\n",
                              "|IR|5|ExeReadDir| Exit Read Command\r\n",
                              "|IR|4|TraduccioB|  S 05 000010 1 1 APPLES",
                              "| I|6|ExeCmd    |Exit ExeCmd with code 0\r\n"})
        EXPECT_NE(log.find(piece), std::string::npos) << piece;
}

TEST_F(Session, WrittenPluReadsBackTheSame) {
    OpenSerial();
    // Characters 5 to 10 of the line are the record number. The line end is added because plr
    // gives it back too, and the whole buffer is compared below.
    std::string line = std::string(kApplesLine).replace(5, 6, "000020") + "\r\n";
    ASSERT_EQ(plw('S', 5, 20, 20, line.c_str()), 0);
    ASSERT_EQ(plr('S', 5, 20, 20, buffer.data(), 0), 0);
    EXPECT_EQ(std::string(buffer.data()), line);
    // The text can't tell a name padded with blanks from one padded with NUL bytes, so the stored
    // bytes are compared as well.
    vandsim::Bytes stored = engine.record(5, 1, 20);
    EXPECT_EQ(stored, ApplesWrittenRecord());
}

TEST_F(Session, WriteSendsOnlyTheLinesThatBelongToTheCommand) {
    OpenSerial();
    std::string apples = kApplesLine;
    // The head is 11 characters long, as is the "S 05 000010" that substr drops, so the rest of
    // the line keeps its columns.
    auto at = [&](const char* head) { return std::string(head) + apples.substr(11) + "\r\n"; };
    // Each of the first three lines breaks one condition of the command: the mode letter, the
    // scale, the record outside 20 to 30. Only record 23 meets them all.
    std::string text = at("T 05 000021") + at("S 04 000022") + at("S 05 000099") + at("S 05 000023");
    ASSERT_EQ(plw('S', 5, 20, 30, text.c_str()), 0);
    std::vector<std::string> frames = server.frameLog();
    ASSERT_EQ(frames.size(), 1u);
    // Eleven bytes printed as two digits with a blank between them make 32 characters; 17 is
    // record 23 in hex.
    EXPECT_EQ(frames[0].substr(0, 32), "7c 7c 85 00 51 01 17 00 00 41 50");  // record 23, "AP..."
    EXPECT_EQ(engine.record(5, 1, 23), ApplesWrittenRecord());
}

TEST_F(Session, SpecialCommands) {
    OpenSerial();
    setdebug(1, 1, 1, 1);
    ASSERT_EQ(bloq('S', 5), 0);
    EXPECT_TRUE(engine.status(5).blocked);

    ASSERT_EQ(clrgt('S', 5, 2), 0);
    // clrgt may return before its confirmation has reached the simulator, so the test waits up to
    // two seconds for the third frame. The first frame is the one from bloq.
    std::vector<std::string> frames = FramesOnceThereAre(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], "7c 7c 85 00 4a c1 04 00 02 6a 7d");  // the special frame, value 2
    EXPECT_EQ(frames[2], "7c 7c 85 00 6a 02 0f 7d");          // its confirmation, no answer
    EXPECT_EQ(engine.status(5).lastClearValue, 2);
    EXPECT_EQ(engine.status(5).lastConfirmValue, 2);

    ASSERT_EQ(pass('S', 5, "123456"), 0);
    EXPECT_EQ(engine.status(5).password, "123456");
    // The six digits travel packed two to a byte: 12 34 56.
    EXPECT_EQ(server.frameLog().back(), "7c 7c 85 00 4f 12 34 56 90 7d");

    std::string log = LogAfterStop();
    // Shows that the call itself was traced; otherwise the searches below would pass on an empty
    // log.
    EXPECT_NE(log.find("PASS S 5 "), std::string::npos);
    // The password must stay out of the log in each form it could take: the bytes of the frame,
    // the digits of the call, and the characters traced one at a time.
    for (const char* secret : {"12 34 56", "123456", "Caracter Rebut 12", "Caracter Rebut 34",
                               "Caracter Rebut 56"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

struct FaultCase {
    const char* name;
    FaultKind kind;
    uint32_t first, last;  // requests hit, 1-based
    uint32_t value;
    int mode;
    int timeoutMs, retries;
    int expected;
};

// As the end of a range this covers every later request, retries included.
const uint32_t kAll = UINT32_MAX;

// Several rows stand in pairs on both sides of a limit: three bad checksums end the call with 6
// and two are got over; refusals do the same with 7. A reply from another scale is an error (17)
// in mode T but accepted in mode S.
const FaultCase kSerialFaults[] = {
    {"silence", FaultKind::Silence, 1, kAll, 0, 'S', 0, 0, 3},
    {"silence_then_answer", FaultKind::Silence, 1, 1, 0, 'S', 0, 1, 0},
    {"checksum_three_times", FaultKind::BadChecksum, 1, 3, 0, 'S', 6000, 3, 6},
    {"checksum_twice", FaultKind::BadChecksum, 1, 2, 0, 'S', 6000, 3, 0},
    {"nack_three_times", FaultKind::Nack, 1, 3, 0, 'S', 6000, 3, 7},
    {"nack_twice", FaultKind::Nack, 1, 2, 0, 'S', 6000, 3, 0},
    {"other_scale_mode_T", FaultKind::OtherScale, 1, 5, 0, 'T', 6000, 3, 17},
    {"other_scale_mode_S", FaultKind::OtherScale, 1, 5, 0, 'S', 6000, 3, 0},
    {"other_record_twice", FaultKind::OtherRecord, 1, 2, 1, 'S', 6000, 3, 18},
    {"other_record_once", FaultKind::OtherRecord, 1, 1, 1, 'S', 6000, 3, 0},
    {"garbage", FaultKind::Garbage, 1, 1, 0, 'S', 6000, 3, 0},
    {"truncated", FaultKind::Truncated, 1, 1, 0, 'S', 0, 1, 0},
    {"delay", FaultKind::Delay, 1, 1, 300, 'S', 6000, 3, 0},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Session is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SerialFault : public Session, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SerialFault, GivesItsCodeAndLeavesTheLinkUsable) {
    const FaultCase& c = GetParam();
    OpenSerial();
    settimeouts(c.timeoutMs, c.retries, -1);
    FaultRule rule;
    rule.kind = c.kind;
    rule.value = c.value;
    rule.trigger = FaultRule::Trigger::Range;
    rule.first = c.first;
    rule.last = c.last;
    // Opening the port sends no frame, so the first send of famr is request 1 of the range.
    engine.addFault(rule);

    EXPECT_EQ(famr(c.mode, 5, 1, 1, buffer.data()), c.expected);

    // An open-ended rule would also hit the read below, and the zero timeout of some rows would
    // still hold. With both put back, a failure here means that the faulty exchange left the link
    // in a bad state.
    engine.clearFaults();
    settimeouts(6000, 3, -1);
    ASSERT_EQ(plr('S', 5, 10, 10, buffer.data(), 0), 0);
    EXPECT_EQ(Lines(buffer.data()), std::vector<std::string>{EmptyPluLine(10)});
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialFault, ::testing::ValuesIn(kSerialFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(Session, TimeOutInTheMiddleOfARangeKeepsTheLinesBefore) {
    OpenSerial();
    settimeouts(0, 0, -1);
    FaultRule rule;
    rule.kind = FaultKind::Silence;
    rule.trigger = FaultRule::Trigger::Range;
    // Requests 1 and 2 bring records 5 and 6; the third, for record 7, gets silence and the call
    // ends with 3.
    rule.first = 3;
    rule.last = kAll;
    engine.addFault(rule);
    EXPECT_EQ(plr('S', 5, 5, 9, buffer.data(), 0), 3);
    EXPECT_EQ(Lines(buffer.data()), (std::vector<std::string>{EmptyPluLine(5), EmptyPluLine(6)}));
}

// The scale's end of the pty closes in the middle of a range: the read ends
// with its own code at once (with the default settings a silent line would
// take half a minute), keeps the lines read before, and the port closes and
// opens again on a new line.
TEST_F(Session, APtyClosedMidReadEndsTheReadAndThePortOpensAgain) {
    OpenSerial();
    engine.scheduleFault(FaultKind::Delay, 0, 20);
    // The next request goes out only after the reply to the one before, so a third frame in the
    // log means that two records have been answered. That is why at least two lines are expected
    // below.
    std::thread cut([this] {
        while (server.frameLog().size() < 3) usleep(1000);
        server.stop();
    });
    const int rc = plr('S', 5, 1, 200, buffer.data(), 0);
    // Joined before any ASSERT, since a failed one returns at once and destroying a thread that is
    // still joinable ends the program.
    cut.join();
    EXPECT_EQ(rc, VANDDLL_E_LINK_LOST);
    const std::vector<std::string> lines = Lines(buffer.data());
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], EmptyPluLine(static_cast<int>(i) + 1));
    EXPECT_EQ(closeport(), 0);

    engine.clearFaults();
    // A second server on the same engine gives a new pty, so the variable must be set again before
    // iniport.
    vandsim::SimServer again(engine);
    setenv("VANDDLL_COM3", again.startPty().c_str(), 1);
    ASSERT_EQ(iniport(2), 0);
    EXPECT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), 0);
    // Closed here because this server is local and gone by the time TearDown closes the port.
    EXPECT_EQ(closeport(), 0);
    again.stop();
}

}  // namespace

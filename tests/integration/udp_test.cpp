// SPDX-License-Identifier: MIT
// The Direct protocol over UDP on 127.0.0.1 against the simulated scale.
#include <cstdint>

#include "session.h"

namespace {

using vandsim::FaultKind;
using vandsim::FaultRule;

// Opening while a link is up is refused with a code that tells which kind is open: 11111 for a
// second socket, 11112 for a serial port asked for while the socket is open. A refused open leaves
// the first link as it was, which the read after it shows.
TEST_F(Session, OpeningAndClosingTheSocketLink) {
    uint16_t port = server.startUdp("127.0.0.1", 0);
    setdebug(1, 1, 1, 1);
    EXPECT_EQ(closesockets(), 0);  // nothing open
    EXPECT_EQ(opensocket("127.0.0.1", 1234, port), 0);
    EXPECT_EQ(opensocket("127.0.0.1", 1234, port), 11111);
    EXPECT_EQ(iniport(2), 11112);
    EXPECT_EQ(plr('S', 5, 1, 1, buffer.data(), 0), 0);  // the first socket still works
    EXPECT_EQ(closesockets(), 0);
    EXPECT_EQ(plr('S', 5, 1, 1, buffer.data(), 0), 1);  // no link any more

    // Each of these fails as a strict dotted address: empty, a name, three parts, a part above
    // 255, a trailing character. The refused opens leave no link behind, so the read after them
    // still returns 1.
    for (const char* bad : {"", "localhost", "1.2.3", "256.1.1.1", "127.0.0.1 ", "127.0.0.1x"})
        EXPECT_EQ(opensocket(bad, 0, port), -1) << bad;
    EXPECT_EQ(plr('S', 5, 1, 1, buffer.data(), 0), 1);

    // The trace was switched on before the first open, so the log holds the messages of the good
    // open, the close and the refused addresses alike.
    std::string log = LogAfterStop();
    for (const char* piece : {"Conexi\xF3n UDP Socket oberta correctament", "Puerto Local: 1234",
                              "Port Desti: ", "Ip Desti: 127.0.0.1", "Socket Closed",
                              "Error al conectar Socket"})
        EXPECT_NE(log.find(piece), std::string::npos) << piece;
}

TEST_F(Session, SerialPortOpenFirstRefusesTheSocket) {
    std::string slave = server.startPty();
    // iniport counts ports from 0, so its argument 2 takes the device named by VANDDLL_COM3.
    setenv("VANDDLL_COM3", slave.c_str(), 1);
    ASSERT_EQ(iniport(2), 0);
    EXPECT_EQ(opensocket("127.0.0.1", 0, 9), 11112);
}

TEST_F(Session, PluRoundTripAndSpecialCommandOverUdp) {
    ASSERT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord()));
    OpenUdp();
    ASSERT_EQ(plr('S', 5, 10, 11, buffer.data(), 0), 0);
    // Record 11 was never written, yet a range read returns an empty line for it rather than
    // leaving it out.
    EXPECT_EQ(Lines(buffer.data()), (std::vector<std::string>{kApplesLine, EmptyPluLine(11)}));
    // 01 is the file and 0a is record 10. The byte before the closing 7d is the checksum: 85 + 00
    // + 50 + 01 + 0a + 00 + 00 is e0, and 20 brings the sum to 100 hexadecimal.
    EXPECT_EQ(server.frameLog().front(), "7c 7c 85 00 50 01 0a 00 00 20 7d");

    // Characters 5 to 10 of a line hold the record number, so this is the same article aimed at
    // record 30.
    std::string line = std::string(kApplesLine).replace(5, 6, "000030") + "\r\n";
    ASSERT_EQ(plw('S', 5, 30, 30, line.c_str()), 0);
    ASSERT_EQ(plr('S', 5, 30, 30, buffer.data(), 0), 0);
    EXPECT_EQ(std::string(buffer.data()), line);

    size_t before = server.frameLog().size();
    ASSERT_EQ(clrgt('S', 5, 3), 0);
    // A clear sends two frames, the command and its confirmation. Nothing answers the second, so
    // clrgt can return before the scale has it; the wait must come before lastConfirmValue is
    // read.
    FramesOnceThereAre(before + 2);
    EXPECT_EQ(engine.status(5).lastClearValue, 3);
    EXPECT_EQ(engine.status(5).lastConfirmValue, 3);
}

// The frame that confirms a clear goes out as one send of the socket link,
// traced as every socket send is: the bytes the scale received.
TEST_F(Session, TheConfirmingFrameOfAClearIsTracedAsItsSend) {
    OpenUdp();
    setdebug(1, 1, 1, 1);
    const size_t before = server.frameLog().size();
    ASSERT_EQ(clrgt('S', 5, 3), 0);
    EXPECT_EQ(FramesOnceThereAre(before + 2).back(), "7c 7c 85 00 6a 03 0e 7d");
    const std::string log = LogAfterStop();
    // The trace writes the framing bytes by name, 7c as [STXL] and 7d as [ETXL], and the bytes
    // between them as they went out.
    EXPECT_NE(log.find("|DS|1|SendCarsSo|     [STXL] [STXL] 85 00 6a 03 0e [ETXL] \r\n"), std::string::npos)
        << log;
}

// A port where nothing listens answers the request with the system's refusal:
// the command ends with it, not after the time-outs, and says it.
TEST_F(Session, APortWhereNothingListensEndsTheCommandAtOnce) {
    const uint16_t port = server.startUdp("127.0.0.1", 0);
    // Starting and then stopping the server yields a port number that was free a moment ago and
    // has no listener now. The open still succeeds, because opening a UDP socket sends nothing to
    // the other side.
    server.stop();
    ASSERT_EQ(opensocket("127.0.0.1", 0, port), 0);
    // With waits of 20 seconds and repeats, a command that sat out its time-outs would be plain to
    // see; the log must hold no time-out at all.
    settimeouts(20000, 3, -1);
    setdebug(1, 1, 1, 1);
    EXPECT_EQ(plr('S', 5, 1, 1, buffer.data(), 0), -1);
    EXPECT_EQ(plw('S', 5, 10, 10, (std::string(kApplesLine) + "\r\n").c_str()), -1);
    const std::string log = LogAfterStop();
    EXPECT_NE(log.find("Connection refused: nothing listens on the scale's UDP port"), std::string::npos) << log;
    EXPECT_EQ(log.find("Time Out"), std::string::npos) << log;
}

// One fault on the requests first to last, counted from 1 with both ends included and repeats
// counted too, the time-outs to run with, and the code plr must return.
struct UdpFaultCase {
    const char* name;
    FaultKind kind;
    uint32_t first, last;
    int timeoutMs, retries;
    int expected;
};

const uint32_t kAll = UINT32_MAX;

// Three retries allow four sends of a request. Four spoilt answers therefore use them up and give
// the fault's code, 6 or 8, while after three the fourth send still succeeds and gives 0.
const UdpFaultCase kUdpFaults[] = {
    {"checksum_four_times", FaultKind::BadChecksum, 1, 4, 6000, 3, 6},
    {"checksum_three_times", FaultKind::BadChecksum, 1, 3, 6000, 3, 0},
    {"nack_four_times", FaultKind::Nack, 1, 4, 6000, 3, 8},
    {"nack_three_times", FaultKind::Nack, 1, 3, 6000, 3, 0},
    {"silence", FaultKind::Silence, 1, kAll, 0, 1, 3},
    {"silence_then_answer", FaultKind::Silence, 1, 1, 0, 2, 0},
    {"other_record_ignored_until_time_out", FaultKind::OtherRecord, 1, 1, 0, 2, 0},
    {"duplicate", FaultKind::Duplicate, 1, kAll, 6000, 3, 0},
    {"from_another_port", FaultKind::OtherPort, 1, 1, 0, 2, 0},
    {"truncated", FaultKind::Truncated, 1, 1, 6000, 3, 0},
};

// GoogleTest finds this by argument type and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const UdpFaultCase& c, std::ostream* os) { *os << c.name; }

class UdpFault : public Session, public ::testing::WithParamInterface<UdpFaultCase> {};

TEST_P(UdpFault, GivesItsCodeAndLeavesTheLinkUsable) {
    const UdpFaultCase& c = GetParam();
    // Records 1 and 2 differ, so a stale reply taken for the next request shows.
    ASSERT_TRUE(engine.putRecord(5, 1, 2, ApplesRecord()));
    OpenUdp();
    settimeouts(c.timeoutMs, c.retries, -1);
    FaultRule rule;
    rule.kind = c.kind;
    rule.value = 300;  // moves the record of OtherRecord out of the range read
    rule.trigger = FaultRule::Trigger::Range;
    rule.first = c.first;
    rule.last = c.last;
    engine.addFault(rule);

    // Two records are read so that a leftover answer to the first, such as the second copy in the
    // duplicate case, would meet the request for the second.
    EXPECT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(Lines(buffer.data()), (std::vector<std::string>{
                                            EmptyPluLine(1), std::string(kApplesLine).replace(5, 6, "000002")}));
    }

    // With the faults gone the same open link must serve another record, so nothing left from the
    // spoilt exchange may be taken as its answer.
    engine.clearFaults();
    settimeouts(6000, 3, -1);
    ASSERT_EQ(plr('S', 5, 10, 10, buffer.data(), 0), 0);
    EXPECT_EQ(Lines(buffer.data()), std::vector<std::string>{EmptyPluLine(10)});
}

INSTANTIATE_TEST_SUITE_P(Faults, UdpFault, ::testing::ValuesIn(kUdpFaults),
                         [](const ::testing::TestParamInfo<UdpFaultCase>& i) { return std::string(i.param.name); });

}  // namespace

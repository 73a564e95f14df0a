// SPDX-License-Identifier: MIT
// The library's own trace log, made against the simulator with faults on
// every link, read back by the trace log reader: the frames it finds sent are
// those the simulator received, in order; the records, result codes, repeats
// and refusals are those the calls met. A log cut short, split in two by a
// rotation or mixed with lines of another program reads alike.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gateway_session.h"
#include "session.h"
#include "trace_log.h"
#include "vandsim/gateway_wire.h"
#include "vandsim/wire.h"

using tracelog::Exchange;
using tracelog::Frame;

namespace {

std::string ReadLog() {
    std::ifstream f("DezavOdod.log", std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A decoded frame in the simulator's frame log form; a byte the trace
// masked becomes '*', which matches any character there.
std::string FrameLogForm(const Frame& f, bool gateway) {
    vandsim::Bytes bytes(f.bytes.begin(), f.bytes.end());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (f.hidden[i]) bytes[i] = '*';
    if (gateway) return vandsim::gateway::renderBytes(bytes);
    std::string hex = vandsim::hexLine(bytes);
    for (size_t i = 0; i < f.size(); ++i)
        if (f.hidden[i]) hex.replace(i * 3, 2, "**");
    return hex;
}

bool Matches(const std::string& decoded, const std::string& seen) {
    if (decoded.size() != seen.size()) return false;
    for (size_t i = 0; i < seen.size(); ++i)
        if (decoded[i] != '*' && decoded[i] != seen[i]) return false;
    return true;
}

std::vector<std::string> Sends(const std::vector<Exchange>& all, bool gateway) {
    std::vector<std::string> out;
    for (const Exchange& e : all)
        for (const tracelog::Request& r : e.requests)
            for (const tracelog::Attempt& a : r.attempts) out.push_back(FrameLogForm(a.frame, gateway));
    return out;
}

void ExpectSameFrames(const std::vector<std::string>& decoded, const std::vector<std::string>& seen) {
    ASSERT_EQ(decoded.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(Matches(decoded[i], seen[i])) << decoded[i] << "\n" << seen[i];
}

std::vector<std::string> BufferLines(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

int Count(const Exchange& e, const char* verdict) {
    int n = 0;
    for (const tracelog::Request& r : e.requests)
        for (const tracelog::Attempt& a : r.attempts)
            for (const tracelog::Reply& rep : a.replies) n += rep.verdict == verdict;
    return n;
}

// Requests of the simulator counted from 1: the faults of a session.
void Fault(vandsim::Engine& engine, vandsim::FaultKind kind, uint32_t nth, uint32_t value = 0) {
    engine.scheduleFault(kind, nth, value);
}

// The log read whole, and read as two rotated files split inside an
// exchange, as one with a cut last line and with foreign lines: the same.
void ExpectReadsAlikeInPieces(const std::string& log, const std::vector<Exchange>& whole) {
    size_t middle = log.find("\r\n", log.size() / 2) + 2;
    std::vector<Exchange> rotated;
    tracelog::Reader reader([&](const Exchange& e) { rotated.push_back(e); });
    const std::string foreign = "a line of another program\r\n";
    reader.feed(log.data(), middle);
    reader.feed(foreign.data(), foreign.size());
    reader.endFile();
    reader.feed(log.data() + middle, log.size() - middle);
    reader.endFile();
    reader.finish();
    EXPECT_EQ(reader.stats().foreignLines, 1u);
    ASSERT_EQ(rotated.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(rotated[i].records, whole[i].records);
        EXPECT_EQ(rotated[i].requests.size(), whole[i].requests.size());
        EXPECT_EQ(rotated[i].result, whole[i].result);
    }

    // Cut in the middle of the last exchange's first frame line.
    const size_t lastStart = log.rfind("|ExeCmdDire|");
    ASSERT_NE(lastStart, std::string::npos);
    const size_t cutAt = log.find("[STXL] [STXL]", lastStart) + 8;
    tracelog::Stats stats;
    const std::vector<Exchange> cut = tracelog::ReadAll(std::string_view(log).substr(0, cutAt), &stats);
    EXPECT_EQ(stats.cutLines, 1u);
    ASSERT_EQ(cut.size(), whole.size());
    EXPECT_FALSE(cut.back().complete);
    for (size_t i = 0; i + 1 < whole.size(); ++i) EXPECT_EQ(cut[i].records, whole[i].records);
}

}  // namespace

class TraceDecode : public Session, public ::testing::WithParamInterface<bool> {};

// Request 2 silent, 3 refused, 5 with a bad checksum, 6 late; the password
// and the clear totals command with its confirmation behind.
TEST_P(TraceDecode, GivesBackTheFramesRecordsAndCodes) {
    const bool udp = GetParam();
    ASSERT_TRUE(engine.putRecord(5, 1, 2, ApplesRecord()));
    if (udp) OpenUdp();
    else OpenSerial();
    settimeouts(300, udp ? 2 : 1, 12);
    setdebug(1, 1, 1, 1);
    using vandsim::FaultKind;
    Fault(engine, FaultKind::Silence, 2);
    Fault(engine, FaultKind::Nack, 3);
    Fault(engine, FaultKind::BadChecksum, 5);
    Fault(engine, FaultKind::Delay, 6, 150);
    const int readCode = plr('S', 5, 1, 3, buffer.data(), 0);
    const std::vector<std::string> readLines = BufferLines(buffer.data());
    const int passCode = pass('S', 5, "123456");
    const int clearCode = clrgt('S', 5, 2);
    // The scale falls silent for good: the read ends with a time-out.
    settimeouts(300, 1, 12);
    vandsim::FaultRule rule;
    rule.kind = FaultKind::Silence;
    rule.trigger = vandsim::FaultRule::Trigger::Range;
    rule.first = engine.counters().requests + 1;
    rule.last = rule.first + 100;
    engine.addFault(rule);
    const int silentCode = famr('S', 5, 0, 0, buffer.data());
    const std::string log = LogAfterStop();

    tracelog::Stats stats;
    const std::vector<Exchange> all = tracelog::ReadAll(log, &stats);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(stats.foreignLines, 0u);
    // The confirmation awaits no answer: it may still be on its way.
    const std::vector<std::string> sends = Sends(all, false);
    ExpectSameFrames(sends, FramesOnceThereAre(sends.size()));

    const Exchange& read = all[0];
    EXPECT_EQ(read.link, udp ? tracelog::Link::Udp : tracelog::Link::Serial);
    EXPECT_EQ(read.operation, "PLR");
    EXPECT_EQ(read.file, 1);
    EXPECT_EQ(read.first, 1);
    EXPECT_EQ(read.last, 3);
    EXPECT_EQ(read.result, readCode);
    EXPECT_EQ(read.records, readLines);
    EXPECT_EQ(read.written, false);
    ASSERT_EQ(read.requests.size(), 3u);
    EXPECT_TRUE(read.requests[1].attempts[0].timedOut);
    EXPECT_EQ(Count(read, "refused (NACK)"), 1);
    EXPECT_EQ(Count(read, "bad checksum"), 1);
    EXPECT_EQ(read.retries, 3);
    // The late reply is the one of the last send of record 3.
    const tracelog::Attempt& late = read.requests[2].attempts.back();
    ASSERT_EQ(late.replies.size(), 1u);
    EXPECT_GE(late.replies[0].delayMs, 100);
    EXPECT_EQ(late.replies[0].verdict, "valid");

    EXPECT_EQ(all[1].operation, "PASS");
    EXPECT_EQ(all[1].result, passCode);
    EXPECT_EQ(all[2].operation, "CLRGT");
    EXPECT_EQ(all[2].result, clearCode);
    ASSERT_EQ(all[2].requests.size(), 2u);
    EXPECT_EQ(all[2].requests[1].letter, 'j');
    EXPECT_EQ(all[3].result, silentCode);
    EXPECT_NE(silentCode, 0);
    EXPECT_GE(all[3].timeouts, 1);

    ExpectReadsAlikeInPieces(log, all);
}

INSTANTIATE_TEST_SUITE_P(Links, TraceDecode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Udp" : "Serial"; });

// Through the gateway box: a record with bad check digits asked for again,
// a write, the password and a special command.
TEST_F(GatewaySession, TraceDecodeGivesBackTheFramesRecordsAndCodes) {
    ASSERT_TRUE(engine.putRecord(5, 1, 2, ApplesRecord()));
    setdebug(1, 1, 1, 1);
    box.scheduleFault(vandsim::FaultKind::BadChecksum, 3);
    const int readCode = plr('S', 5, 1, 3, buffer.data(), 0);
    const std::vector<std::string> readLines = BufferLines(buffer.data());
    const std::string line = std::string(kApplesLine) + "\r\n";
    const int writeCode = plw('S', 5, 10, 10, line.c_str());
    const int passCode = pass('S', 5, "123456");
    const int clearCode = clrgt('S', 5, 2);
    setdebug(0, 0, 0, 0);
    const std::string log = ReadLog();

    const std::vector<Exchange> all = tracelog::ReadAll(log);
    ASSERT_EQ(all.size(), 4u);
    // The confirmation awaits no answer: it may still be on its way.
    const std::vector<std::string> sends = Sends(all, true);
    for (int i = 0; i < 200 && FramesSeen().size() < sends.size(); ++i) usleep(10000);
    ExpectSameFrames(sends, FramesSeen());
    for (const Exchange& e : all) EXPECT_EQ(e.link, tracelog::Link::Gateway);
    EXPECT_EQ(all[0].result, readCode);
    EXPECT_EQ(all[0].file, 1);
    EXPECT_EQ(all[0].records, readLines);
    EXPECT_EQ(all[0].retries, 1);
    EXPECT_EQ(Count(all[0], "bad check digits"), 1);
    EXPECT_EQ(all[1].result, writeCode);
    EXPECT_TRUE(all[1].written);
    EXPECT_EQ(all[1].records, std::vector<std::string>{kApplesLine});
    EXPECT_EQ(all[2].result, passCode);
    EXPECT_EQ(all[3].result, clearCode);
}

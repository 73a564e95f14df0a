// SPDX-License-Identifier: MIT
// The replay of a recorded session, fed in process: which recorded reply a
// request gets, what it gets when the log has none, and the replies that the
// log hid and the replay rebuilds.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim_test_util.h"
#include "vandsim/gateway_wire.h"
#include "vandsim/replay.h"

namespace {

using simtest::bytesOf;
using simtest::wireRequest;
using vandsim::Bytes;
using vandsim::LoggedBytes;
using vandsim::Replay;
using vandsim::ReplayLink;
using vandsim::ReplayScript;
using vandsim::ReplayStep;

LoggedBytes shown(const Bytes& b) { return LoggedBytes{b, {}}; }

// "85 00 4f ** ** ** **": the hidden bytes as the log shows them.
LoggedBytes logged(const std::string& text) {
    LoggedBytes out;
    std::istringstream in(text);
    std::string piece;
    while (in >> piece) {
        if (piece == "**") out.append(0, true);
        else out.append(static_cast<uint8_t>(std::strtoul(piece.c_str(), nullptr, 16)));
    }
    return out;
}

ReplayStep step(ReplayLink link, const LoggedBytes& request, std::vector<std::pair<uint32_t, LoggedBytes>> reply,
                bool badChecksum = false) {
    ReplayStep s;
    s.link = link;
    s.request = request;
    for (auto& piece : reply) s.reply.push_back({piece.first, piece.second});
    s.badChecksum = badChecksum;
    return s;
}

std::vector<Bytes> serve(Replay& replay, const Bytes& request) {
    std::vector<Bytes> out;
    for (const vandsim::Reply& r : replay.serialBytes(request.data(), request.size(), nullptr)) out.push_back(r.bytes);
    return out;
}

const Bytes kReadOne = wireRequest(bytesOf("85 00 50 04 01 00 00"));
const Bytes kReadTwo = wireRequest(bytesOf("85 00 50 04 02 00 00"));
const Bytes kFirst = wireRequest(bytesOf("00 05 70 04 01 00 00 00 00"));
const Bytes kRefused = wireRequest(bytesOf("00 05 15 ee 02 00 00"));
const Bytes kSecond = wireRequest(bytesOf("00 05 70 04 02 00 00 00 00"));

// The same request gets the recorded replies to it in their order, another
// request its own; once the log's replies to a request are used up, or for a
// request the log never saw, silence and a report.
TEST(VandsimReplay, EachRequestGetsTheNextReplyRecordedForIt) {
    ReplayScript script;
    script.steps = {step(ReplayLink::Serial, shown(kReadTwo), {{0, shown(kRefused)}}),
                    step(ReplayLink::Serial, shown(kReadOne), {{0, shown(kFirst)}}),
                    step(ReplayLink::Serial, shown(kReadTwo), {{0, shown(kSecond)}}),
                    step(ReplayLink::Udp, shown(kReadOne), {{0, shown(kSecond)}})};
    Replay replay(script, ReplayLink::Serial);
    ASSERT_EQ(replay.steps(), 3u);
    EXPECT_EQ(serve(replay, kReadOne), std::vector<Bytes>{kFirst});
    EXPECT_EQ(serve(replay, kReadTwo), std::vector<Bytes>{kRefused});
    EXPECT_EQ(serve(replay, kReadTwo), std::vector<Bytes>{kSecond});
    EXPECT_TRUE(replay.reports().empty());
    EXPECT_TRUE(serve(replay, kReadTwo).empty());
    EXPECT_TRUE(serve(replay, wireRequest(bytesOf("85 00 50 04 09 00 00"))).empty());
    const std::vector<std::string> reports = replay.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("request 4 has no reply in the log"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("85 00 50 04 09"), std::string::npos) << reports[1];
    EXPECT_EQ(replay.counters().unmatched, 2u);
    EXPECT_EQ(replay.frameLog().size(), 5u);
}

// A request that the log shows unanswered gets silence without a report; a
// confirmation frame, which never gets a reply, is not reported either.
TEST(VandsimReplay, RecordedSilenceIsNoReport) {
    ReplayScript script;
    script.steps = {step(ReplayLink::Serial, shown(kReadOne), {}),
                    step(ReplayLink::Serial, shown(kReadOne), {{3, shown(kFirst)}})};
    Replay replay(script, ReplayLink::Serial);
    EXPECT_TRUE(serve(replay, kReadOne).empty());
    EXPECT_EQ(serve(replay, kReadOne), std::vector<Bytes>{kFirst});
    EXPECT_TRUE(serve(replay, wireRequest(bytesOf("85 00 6a 03"))).empty());
    EXPECT_TRUE(replay.reports().empty());
    EXPECT_EQ(replay.counters().unanswerable, 1u);
    EXPECT_EQ(replay.unused(), 0u);
}

// The pieces of a reply leave after their recorded times divided by the speed.
TEST(VandsimReplay, SpeedDividesTheRecordedDelays) {
    ReplayScript script;
    script.steps = {step(ReplayLink::Udp, shown(kReadOne),
                         {{400, shown(bytesOf("7c 7c 00 05"))}, {1000, shown(bytesOf("70 04 01 00 00 00 00 86 7d"))}})};
    for (double speed : {1.0, 4.0}) {
        Replay replay(script, ReplayLink::Udp, speed);
        const std::vector<vandsim::Reply> replies = replay.datagram(kReadOne.data(), kReadOne.size());
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].delayMs, static_cast<uint32_t>(400 / speed));
        EXPECT_EQ(replies[1].delayMs, static_cast<uint32_t>(1000 / speed));
    }
    EXPECT_THROW(Replay(script, ReplayLink::Udp, 0), std::invalid_argument);
}

// The log hides the password, in the request and in the reply. Any password
// matches the request; the reply carries the password that arrived now and
// its checksum, wrong by one where the library found the recorded one wrong.
// A hidden reply that does not follow from the request is not made up.
TEST(VandsimReplay, HiddenPasswordRepliesAreRebuiltFromTheRequest) {
    struct Case {
        ReplayLink link;
        const char* reply;
        bool badChecksum;
        const char* expected;  // empty: silence, reported
    };
    const Case cases[] = {
        {ReplayLink::Serial, "7c 7c 00 05 6f ** ** ** ** 7d", false, "00 05 6f 12 34 56"},
        {ReplayLink::Udp, "7c 7c 00 05 6f ** ** ** ** 7d", true, "00 05 6f 12 34 56"},
        {ReplayLink::Serial, "00 55 7c 7c 00 05 15 ee ** 7d", false, "00 05 15 ee"},
        {ReplayLink::Serial, "7c 7c 00 05 ** ** ** ** ** 7d", false, ""},
        {ReplayLink::Serial, "7c 7c 00 05 6f ** **", false, ""},
    };
    const Bytes live = wireRequest(bytesOf("85 00 4f 12 34 56"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ReplayScript script;
        script.steps = {step(c.link, logged("7c 7c 85 00 4f ** ** ** ** 7d"), {{2, logged(c.reply)}}, c.badChecksum)};
        Replay replay(script, c.link);
        const std::vector<vandsim::Reply> replies = c.link == ReplayLink::Udp
                                                        ? replay.datagram(live.data(), live.size())
                                                        : replay.serialBytes(live.data(), live.size(), nullptr);
        if (*c.expected == '\0') {
            EXPECT_TRUE(replies.empty());
            ASSERT_EQ(replay.reports().size(), 1u);
            EXPECT_NE(replay.reports()[0].find("hides its reply"), std::string::npos);
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        Bytes expected = wireRequest(bytesOf(c.expected));
        if (c.badChecksum) expected[expected.size() - 2] += 1;
        if (std::string(c.reply).rfind("00 55", 0) == 0) expected.insert(expected.begin(), {0x00, 0x55});
        EXPECT_EQ(replies[0].bytes, expected);
        EXPECT_EQ(replay.counters().rebuilt, 1u);
    }
}

// The gateway box's password answer is hidden whole; it names the scale of
// the request, which the log shows.
TEST(VandsimReplay, TheGatewayPasswordAnswerIsRebuilt) {
    auto frame = [](const std::string& body) {
        Bytes b(1, vandsim::gateway::kStx);
        b.insert(b.end(), body.begin(), body.end());
        b.push_back(vandsim::gateway::kEtx);
        return b;
    };
    LoggedBytes request;
    request.append(vandsim::gateway::kStx);
    for (char c : std::string("BOS 07")) request.append(static_cast<uint8_t>(c));
    for (int i = 0; i < 8; ++i) request.append(0, true);
    request.append(vandsim::gateway::kEtx);
    LoggedBytes answer;
    for (int i = 0; i < 8; ++i) answer.append(0, true);
    ReplayScript script;
    script.steps = {step(ReplayLink::Gateway, request, {{1, answer}})};
    Replay replay(script, ReplayLink::Gateway);
    const Bytes live = frame("BOS 0712345678");
    const std::vector<Bytes> got = serve(replay, live);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame("bO07" + vandsim::gateway::checkDigits(std::string("bO07"))));
    EXPECT_TRUE(replay.reports().empty());
    EXPECT_EQ(replay.frameLog(), std::vector<std::string>{"<STX>BOS 07******78<ETX>"});
}

}  // namespace

// SPDX-License-Identifier: MIT
// A session of the library against the simulator, with faults, recorded in
// the trace log; then the log replayed to the library in place of the
// simulator. The caller must get the same result codes and texts, and a
// request the log never saw must get silence and a report.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session.h"
#include "support/scratch_dir.h"
#include "vanddll.h"
#include "vandsim/gateway_box.h"
#include "vandsim/replay.h"
#include "vandsim/replay_log.h"
#include "vandsim/server.h"

namespace {

using vandsim::FaultKind;
using vandsim::ReplayLink;

struct Outcome {
    int code;
    std::string text;
    bool operator==(const Outcome& o) const { return code == o.code && text == o.text; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) { return out << o.code << " \"" << o.text << "\""; }

const std::string kWrittenLine = std::string(kApplesLine).replace(5, 6, "000030") + "\r\n";

// The calls of a session: reads with a refusal, a silence and a bad checksum
// on the way (retried), the password, a clear with its confirmation, a write,
// and reads that fail however often they are repeated.
struct Call {
    const char* what;
    std::function<int(char*)> run;
    bool fails = false;
};

std::vector<Call> DirectCalls() {
    return {
        {"plr 10-11", [](char* b) { return plr('S', 5, 10, 11, b, 0); }},            // requests 1 to 3: 2 refused
        {"pass", [](char*) { return pass('S', 5, "123456"); }},                      // 4 and 5: 4 bad checksum
        {"clrgt", [](char*) { return clrgt('S', 5, 3); }},                           // 6, its confirmation 7
        {"plr 12", [](char* b) { return plr('S', 5, 12, 12, b, 0); }},               // 8 silent, 9
        {"plw 30", [](char*) { return plw('S', 5, 30, 30, kWrittenLine.c_str()); }},  // 10
        {"plr refused", [](char* b) { return plr('S', 5, 65283, 65283, b, 0); }, true},  // refused every time
    };
}

std::vector<Call> GatewayCalls() {
    return {
        {"plr 10-11", [](char* b) { return plr('S', 5, 10, 11, b, 0); }},  // its ACK after record 10 refused
        {"pass", [](char*) { return pass('S', 5, "123456"); }},
        {"clrgt", [](char*) { return clrgt('S', 5, 2); }},
        {"plw 30", [](char*) { return plw('S', 5, 30, 30, kWrittenLine.c_str()); }},
        {"plr refused", [](char* b) { return plr('S', 12, 1, 1, b, 0); }, true},  // scale 12 stands on no line
        {"plr silent", [](char* b) { return plr('S', 7, 1, 1, b, 0); }, true},    // scale 7 never answers
    };
}

class Replayed : public ::testing::TestWithParam<ReplayLink> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Enter("vanddll-replay"));
        settimeouts(250, GetParam() == ReplayLink::Udp ? 2 : 1, 12);
    }
    void TearDown() override {
        CloseLink();
        setdebug(0, 0, 0, 0);
        if (GetParam() == ReplayLink::Gateway) {
            openport(2, 12, 0, 4, 0, 0, 1);  // back to Direct for the other tests
            closeport();
        }
        settimeouts(6000, 3, 12);
        unsetenv("VANDDLL_COM3");
        dir_.Leave();
    }

    void OpenLink(vandsim::SimServer& server) {
        switch (GetParam()) {
        case ReplayLink::Serial:
            setenv("VANDDLL_COM3", server.startPty().c_str(), 1);
            ASSERT_EQ(iniport(2), 0);
            break;
        case ReplayLink::Udp:
            ASSERT_EQ(opensocket("127.0.0.1", 0, server.startUdp("127.0.0.1", 0)), 0);
            break;
        case ReplayLink::Gateway:
            setenv("VANDDLL_COM3", server.startPty().c_str(), 1);
            ASSERT_EQ(openport(2, 12, 0, 4, 0, 0, 0), 0);
            break;
        }
    }
    static void CloseLink() {
        closeport();
        closesockets();
    }

    std::vector<Call> Calls() const { return GetParam() == ReplayLink::Gateway ? GatewayCalls() : DirectCalls(); }

    static std::vector<Outcome> Run(const std::vector<Call>& calls) {
        std::vector<Outcome> out;
        std::vector<char> buffer(64 * 1024);
        for (const Call& call : calls) {
            std::fill(buffer.begin(), buffer.end(), '\0');
            const int code = call.run(buffer.data());
            out.push_back({code, buffer.data()});
        }
        return out;
    }

    // The session against the simulator with its faults, traced.
    std::vector<Outcome> Record() {
        vandsim::Engine engine({5, 7});
        EXPECT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord()));
        vandsim::GatewayBox box(engine);
        std::unique_ptr<vandsim::SimServer> server;
        if (GetParam() == ReplayLink::Gateway) {
            box.placeScale(2, 7);
            box.scheduleFault(FaultKind::Nack, 3);
            vandsim::FaultRule silent;
            silent.kind = FaultKind::Silence;
            silent.scale = 7;
            box.addFault(silent);
            server = std::make_unique<vandsim::SimServer>(box);
        } else {
            engine.scheduleFault(FaultKind::Nack, 2);
            engine.scheduleFault(FaultKind::BadChecksum, 4);
            engine.scheduleFault(FaultKind::Silence, 8);
            server = std::make_unique<vandsim::SimServer>(engine);
        }
        OpenLink(*server);
        setdebug(1, 1, 1, 1);
        std::vector<Outcome> outcomes = Run(Calls());
        setdebug(0, 0, 0, 0);  // writes what is queued
        CloseLink();
        server->stop();
        return outcomes;
    }

    ScratchDir dir_;
};

TEST_P(Replayed, TheCallerGetsWhatTheRecordedSessionGave) {
    const std::vector<Outcome> recorded = Record();
    ASSERT_FALSE(HasFailure());
    // The faults did their part: the calls meant to fail fail, the others not.
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(recorded.size(), calls.size());
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].code != 0, calls[i].fails) << calls[i].what;

    vandsim::ReplayScript script;
    std::string error;
    ASSERT_TRUE(vandsim::loadReplayScript(dir_.path() + "/DezavOdod.log", script, error)) << error;
    vandsim::Replay replay(script, GetParam(), 2.0);
    ASSERT_GT(replay.steps(), 0u);
    vandsim::SimServer server(replay);
    OpenLink(server);
    const std::vector<Outcome> replayed = Run(calls);
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(replayed[i], recorded[i]) << calls[i].what;
    EXPECT_EQ(replay.reports(), std::vector<std::string>{});
    EXPECT_EQ(replay.counters().lost, 0u);
    // Every reply the log hides is rebuilt: the password's (twice for Direct,
    // its bad checksum retried, unless a loaded machine made the recording
    // take another turn), each served once.
    size_t hidden = 0;
    for (const vandsim::ReplayStep& step : script.steps)
        for (const vandsim::ReplayPiece& piece : step.reply)
            if (piece.bytes.anyHidden()) {
                ++hidden;
                break;
            }
    EXPECT_GE(hidden, 1u);
    EXPECT_EQ(replay.counters().rebuilt, hidden);

    // A read the session never made: no scale answers it. One send is enough
    // to see that (UDP counts the first among its sends).
    settimeouts(-1, GetParam() == ReplayLink::Udp ? 1 : 0, -1);
    std::vector<char> buffer(4096, '\0');
    EXPECT_EQ(plr('S', 5, 40, 40, buffer.data(), 0), VANDDLL_E_TIMEOUT);
    const std::vector<std::string> reports = replay.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.front().find("has no reply in the log"), std::string::npos) << reports.front();
    CloseLink();
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(Links, Replayed,
                         ::testing::Values(ReplayLink::Serial, ReplayLink::Udp, ReplayLink::Gateway),
                         [](const ::testing::TestParamInfo<ReplayLink>& info) {
                             return std::string(vandsim::replayLinkName(info.param));
                         });

}  // namespace

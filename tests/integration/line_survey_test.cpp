// SPDX-License-Identifier: MIT
// ltest and analin as a caller runs them, against lines of simulated scales:
// Direct scales on a pty or UDP with some addresses silent, and a gateway box
// with scales on two of its lines. Short time-outs: a silent address costs one
// wait of a second.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "vanddll.h"
#include "vandsim/engine.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"
#include "survey_setup.h"

namespace {

using vandsim::Bytes;

// Checks, character by character, the texts that ltest and analin put in the caller's buffers. The
// table test builds a simulated line for each row, opens a link to it, runs Survey and compares
// the copies it returns with the row. The gateway fixture keeps its engine, box and server as
// members, and its tests call analin on buffers of their own. Both depend on port and time-out
// settings that outlive a test, so TearDown puts them back. SEntries spells out the ten S lines
// from one character per entry.
std::string SEntries(const std::string& lineOf) {
    std::string out;
    for (int d = 0; d < 10; ++d) {
        const char l = lineOf[static_cast<size_t>(d)];
        out += "S" + std::to_string(d) + (l == '?' ? ">L?p?\r\n" : std::string(">L") + l + "p5\r\n");
    }
    return out;
}

class LineSurvey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Enter("vanddll-survey"));
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own closing calls, so both kinds of link
        // are closed here again and the results are ignored.
        closeport();
        closesockets();
        openport(2, 12, 0, 4, 0, 0, 1);  // Direct again for the other tests
        closeport();
        settimeouts(6000, 3, 12);
        unsetenv("VANDDLL_COM3");
        dir_.Leave();
    }

    // The codes start at -100 so that one never set cannot pass for the 0 the tests expect.
    struct Texts {
        int ltest = -100;
        int analin = -100;
        std::string line, sEntries, kinds, info;
    };
    static Texts Survey() {
        Texts t;
        // Zero-filled, so that each buffer is a terminated string even if a call writes nothing.
        std::vector<char> a(256, 0), s(256, 0), k(256, 0), i(8192, 0);
        t.ltest = ltest(a.data());
        t.analin = analin(s.data(), k.data(), i.data());
        t.line = a.data();
        t.sEntries = s.data();
        t.kinds = k.data();
        t.info = i.data();
        return t;
    }

private:
    ScratchDir dir_;
};

TEST_F(LineSurvey, DirectLines) {
    struct Row {
        const char* name;
        bool udp;
        int deviceType;
        int numM;
        std::vector<ScaleSetUp> scales;
        std::string ltest, sEntryLines, kinds, info;
    };
    const Row rows[] = {
        {"an M scale of three and two S scales", false, 1, 12,
         {{1, 3, 81, "FIRST"}, {2, 3, 5, "SECOND"}, {3, 3, 5, "THIRD"}}, "MSS0", "?0????????", "0MSS",
         Info(1, "FIRST", 81) + Info(2, "SECOND", 5) + Info(3, "THIRD", 5)},
        {"two scales, numM 12", false, 1, 12, {{1, 2, 82, "COUNTER ONE"}, {2, 2, 10, "COUNTER TWO"}}, "MS0",
         "??0???????", "0MS", Info(1, "COUNTER ONE", 82) + Info(2, "COUNTER TWO", 10)},
        {"the same over UDP", true, 1, 12, {{1, 2, 82, "COUNTER ONE"}, {2, 2, 10, "COUNTER TWO"}}, "MS0",
         "??0???????", "0MS", Info(1, "COUNTER ONE", 82) + Info(2, "COUNTER TWO", 10)},
        {"device type 7 surveys as 1", false, 7, 12,
         {{1, 3, 81, "FIRST"}, {2, 3, 5, "SECOND"}, {3, 3, 5, "THIRD"}}, "MSS0", "?0????????", "0MSS",
         Info(1, "FIRST", 81) + Info(2, "SECOND", 5) + Info(3, "THIRD", 5)},
        {"a name with line ends stays on its line", false, 1, 12, {{1, 1, 5, "TWO\r\nLINES\r"}}, "S0",
         "??????????", "0S", Info(1, "TWO  LINES ", 5)},
        {"device type 2 polls numM addresses, address 3 silent", false, 2, 3,
         {{1, 1, 5, "ONE"}, {2, 1, 84, "TWO"}}, "S0", "????0?????", "0SM0",
         Info(1, "ONE", 5) + Info(2, "TWO", 84)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<unsigned> numbers;
        for (const ScaleSetUp& s : r.scales) numbers.push_back(s.scale);
        vandsim::Engine line(numbers);
        for (const ScaleSetUp& s : r.scales) PutConfiguration(line, s);
        vandsim::SimServer server(line);
        if (r.udp) {
            // opensocket takes no device type, so the row's deviceType has no effect on this
            // branch.
            ASSERT_EQ(opensocket("127.0.0.1", 0, server.startUdp("127.0.0.1", 0)), 0);
        } else {
            // The variable leads port argument 2 to the pty, so it has to be set before openport.
            setenv("VANDDLL_COM3", server.startPty().c_str(), 1);
            ASSERT_EQ(openport(2, 12, 0, 4, 0, 0, r.deviceType), 0);
        }
        settimeouts(0, 0, r.numM);

        const Texts t = Survey();
        // EXPECT rather than ASSERT, so that a row that differs still closes its link and stops
        // its server before the next row starts.
        EXPECT_EQ(t.ltest, 0);
        EXPECT_EQ(t.line, r.ltest);
        EXPECT_EQ(t.analin, 0);
        EXPECT_EQ(t.sEntries, SEntries(r.sEntryLines));
        EXPECT_EQ(t.kinds, r.kinds);
        EXPECT_EQ(t.info, r.info);
        closeport();
        closesockets();
        server.stop();
    }
}

// Scales 1 and 2 on the box's first line, scale 4 on its second (numbered
// 13 there); scale 1 is an M scale of S entry 3.
class GatewaySurvey : public LineSurvey {
protected:
    void SetUp() override {
        LineSurvey::SetUp();
        PutConfiguration(engine, {1, 3, 83, "FIRST"});
        PutConfiguration(engine, {2, 3, 5, "SECOND"});
        PutConfiguration(engine, {4, 1, 5, "FOURTH"});
        ASSERT_TRUE(box.placeScale(2, 4));
        setenv("VANDDLL_COM3", server.startPty().c_str(), 1);
        settimeouts(300, 1, 12);
        ASSERT_EQ(openport(2, 12, 0, 4, 0, 0, 0), 0);
    }
    void TearDown() override {
        // The base class closes the port first, while the server at its other end still runs.
        LineSurvey::TearDown();
        server.stop();
    }

    // The order of these three matters: each is constructed from the one above it, and they are
    // destroyed in reverse.
    vandsim::Engine engine{{1, 2, 4}};
    vandsim::GatewayBox box{engine};
    vandsim::SimServer server{box};
};

TEST_F(GatewaySurvey, PollsTheLinesTheBoxLists) {
    ASSERT_EQ(box.analysisText(), "L1:12 s3p1\r\nL2:4 \r\nL3: \r\nL4: \r\n");
    std::vector<char> s(256, 0), k(256, 0), info(8192, 0);
    ASSERT_EQ(analin(s.data(), k.data(), info.data()), 0);
    EXPECT_EQ(std::string(s.data()), SEntries("???0??????"));
    // The S at index 13 is scale 4: numbers 1 to 12 belong to the first line, so the first place
    // on the second is 12 + 1.
    EXPECT_EQ(std::string(k.data()), "0MS0000000000S000000000000000000");
    EXPECT_EQ(std::string(info.data()), Info(1, "FIRST", 83) + Info(2, "SECOND", 5) + Info(13, "FOURTH", 5));
    EXPECT_EQ(box.selectedLine(), 4u);
}

TEST_F(GatewaySurvey, AnAnalysisWithoutItsLineEndLeavesTheBuffersUnwritten) {
    box.scheduleFault(vandsim::FaultKind::NoCrLf, 1);
    // The pattern shows even a single terminating zero written to a buffer, which an empty string
    // would hide.
    std::vector<char> s(64, 0x55), k(64, 0x55), info(64, 0x55);
    EXPECT_EQ(analin(s.data(), k.data(), info.data()), VANDDLL_E_REFUSED);
    for (const std::vector<char>* b : {&s, &k, &info}) EXPECT_EQ(*b, std::vector<char>(64, 0x55));
    EXPECT_EQ(box.selectedLine(), 1u);  // no line frame went out
}

}  // namespace

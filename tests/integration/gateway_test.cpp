// SPDX-License-Identifier: MIT
// The library as a caller links it, through the simulated gateway box on a
// pty: scale 5 on line 1, scale 12 on line 2.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gateway_session.h"
#include "vanddll.h"

namespace {

using vandsim::FaultKind;

// A PLU whose name differs between the PC's and the scale's code pages.
const char kCafe[] = "S 12 000010 1 1 CAF\xC9                     001250 05 00000199 2 1 1 1";

TEST_F(GatewaySession, PluRoundTripOnTheSecondLine) {
    ASSERT_EQ(ifack(), 0);
    const std::string text = std::string(kCafe) + "\r\n";
    ASSERT_EQ(plw('S', 12, 10, 10, text.c_str()), 0);
    // The scale holds the name in its own code page.
    EXPECT_EQ(engine.record(12, 1, 10).at(3), 0x90);
    ASSERT_EQ(plr('S', 12, 10, 11, buffer.data(), 0), 0);
    const std::string lines = buffer.data();
    EXPECT_EQ(lines.substr(0, text.size()), text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST_F(GatewaySession, SpecialCommandsReachTheirScale) {
    EXPECT_EQ(bloq('S', 5), 0);
    EXPECT_EQ(clrgt('S', 12, 2), 0);
    EXPECT_EQ(pass('S', 5, "123456"), 0);
    EXPECT_TRUE(box.status(5).blocked);
    EXPECT_EQ(box.status(12).lastClearValue, 2);
    // The confirmation goes out without an answer: give it a moment.
    for (int i = 0; i < 100 && box.status(12).confirmCount == 0; ++i) usleep(10000);
    EXPECT_EQ(box.status(12).confirmCount, 1u);
    EXPECT_EQ(box.status(5).password, "123456");
}

TEST_F(GatewaySession, ConfigurationReadsAreOrdinaryReads) {
    ASSERT_EQ(cfg('S', 5, 1, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()).substr(0, 5), "S 05 ");
    bool read = false;
    for (const std::string& f : FramesSeen())
        if (f.rfind("<STX>2S 0524", 0) == 0) read = true;
    EXPECT_TRUE(read);
}

TEST_F(GatewaySession, TheSocketLinkRefusesTheGateway) {
    ASSERT_EQ(closeport(), 0);
    const uint16_t port = 9;  // never reached: nothing is sent
    ASSERT_EQ(opensocket("127.0.0.1", 0, port), 0);
    EXPECT_EQ(openport(2, 12, 0, 4, 0, 0, 0), VANDDLL_E_OTHER_LINK);
    EXPECT_EQ(plr('S', 5, 1, 1, buffer.data(), 0), VANDDLL_E_GATEWAY_ON_SOCKET);
    EXPECT_EQ(ifack(), VANDDLL_E_SERIAL_ONLY);
    EXPECT_EQ(closesockets(), 0);
}

// Each fault of the box gives its code, and the next call works.
TEST_F(GatewaySession, FaultsGiveTheirCodeAndLeaveTheLinkUsable) {
    // Room for a loaded machine: an answer must not come late by accident.
    settimeouts(1000, 1, -1);
    struct Row {
        const char* name;
        FaultKind kind;
        uint32_t first, last;
        int32_t result;
    } const rows[] = {
        {"fourth NAK", FaultKind::Nack, 1, 4, VANDDLL_E_REFUSED},
        {"wrong check digits, four times", FaultKind::BadChecksum, 1, 4, VANDDLL_E_CHECKSUM},
        {"silence", FaultKind::Silence, 1, 2, VANDDLL_E_TIMEOUT},
        {"an endless frame", FaultKind::Endless, 1, 2, VANDDLL_E_TIMEOUT},
        {"garbage between frames", FaultKind::Garbage, 1, 3, VANDDLL_OK},
    };
    // A read of two records that succeeds ends with three ACKs after its
    // request, one per record frame and one for the end frame; the last one
    // reaches the box after the call returned.
    auto lastAckArrived = [&] {
        for (int i = 0; i < 1000; ++i) {
            const std::vector<std::string> log = box.frameLog();
            size_t request = log.size();
            for (size_t k = 0; k < log.size(); ++k)
                if (log[k].rfind("<STX>2", 0) == 0) request = k;
            if (request < log.size() && log.size() - request == 4) return true;
            usleep(2000);
        }
        return false;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        vandsim::FaultRule rule;
        rule.kind = r.kind;
        rule.value = r.kind == FaultKind::Endless ? 3000 : 0;  // longer than any receive buffer
        rule.trigger = vandsim::FaultRule::Trigger::Range;
        // Requests are counted from the box's start: these are the next ones.
        const uint32_t done = box.counters().requests;
        rule.first = done + r.first;
        rule.last = done + r.last;
        box.addFault(rule);
        EXPECT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), r.result);
        box.clearFaults();
        box.clearFrameLog();
        EXPECT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), 0);
        EXPECT_TRUE(lastAckArrived());
    }
}

// A special command is confirmed only by the box's answer that names its
// command and scale; a NAK is a refusal. What the scale shows is what the
// codes say.
TEST_F(GatewaySession, SpecialCommandsTakeOnlyTheirOwnAnswers) {
    settimeouts(300, 3, -1);
    struct Row {
        const char* name;
        std::vector<BoxSpoil> spoils;
        std::function<int()> call;
        int32_t result;
        bool done;  // the scale shows the command carried out
    };
    const Row rows[] = {
        {"bloq whose answer comes late", {{1, 1, FaultKind::Late, 0}, {2, 4, FaultKind::Silence, 0}},
         [] { return bloq('S', 5); }, VANDDLL_E_TIMEOUT, true},
        // bloq's answer goes out with the refusal of clrgt.
        {"clrgt after it, refused", {{1, 4, FaultKind::Nack, 0}}, [] { return clrgt('S', 5, 3); },
         VANDDLL_E_REFUSED, false},
        {"pass refused", {{1, 4, FaultKind::Nack, 0}}, [] { return pass('S', 5, "123456"); }, VANDDLL_E_REFUSED,
         false},
        {"pass refused once", {{1, 1, FaultKind::Nack, 0}}, [] { return pass('S', 5, "123456"); }, 0, true},
        {"clrgt answered for another scale", {{1, kEveryRequest, FaultKind::OtherScale, 0}},
         [] { return clrgt('S', 12, 4); }, VANDDLL_E_OTHER_SCALE, true},
        {"bloq with a spoiled answer, then a good one", {{1, 1, FaultKind::BadChecksum, 0}},
         [] { return bloq('S', 12); }, 0, true},
        {"a password for scale 50 names every scale: refused", {}, [] { return pass('S', 50, "654321"); },
         VANDDLL_E_RANGE, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const vandsim::ScaleStatus before5 = box.status(5), before12 = box.status(12);
        box.clearFrameLog();
        SpoilNext(box, r.spoils);
        EXPECT_EQ(r.call(), r.result);
        box.clearFaults();
        const vandsim::ScaleStatus after5 = box.status(5), after12 = box.status(12);
        const bool changed = after5.blockCount != before5.blockCount || after5.clearCount != before5.clearCount ||
                             after5.password != before5.password || after12.blockCount != before12.blockCount ||
                             after12.clearCount != before12.clearCount;
        EXPECT_EQ(changed, r.done);
        if (r.result == VANDDLL_E_RANGE) {
            EXPECT_TRUE(FramesSeen().empty());
        }
    }
    EXPECT_EQ(box.status(5).lastClearValue, -1);  // the refused clear never happened
    EXPECT_EQ(box.status(12).password, "");
}

// A read takes the lines of its own scale and range, each with its line end,
// and ends when a box goes on past the range.
TEST_F(GatewaySession, ReadsTakeOnlyTheirOwnLines) {
    for (unsigned r = 1; r <= 4; ++r) ASSERT_TRUE(engine.putRecord(5, 1, r, std::vector<uint8_t>(32, 0x40 + r)));
    ASSERT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), 0);
    const std::string good = buffer.data();
    const size_t split = good.find("\r\n") + 2;
    const std::string line1 = good.substr(0, split), line2 = good.substr(split);
    ASSERT_EQ(line2.size(), line1.size());
    const std::string cut = good.substr(0, 20) + "\r\n" + line2.substr(0, 20) + "\r\n";
    struct Row {
        const char* name;
        std::vector<BoxSpoil> spoils;
        int32_t result;
        std::string text;
    };
    const Row rows[] = {
        {"lines cut short keep their CR LF", {{1, kEveryRequest, FaultKind::ShortLine, 20}}, 0, cut},
        {"a line of another scale is asked for again", {{1, 1, FaultKind::OtherScale, 0}}, 0, good},
        {"lines of another scale only", {{1, kEveryRequest, FaultKind::OtherScale, 0}}, VANDDLL_E_OTHER_SCALE, ""},
        {"two records past the range are dropped", {{1, 1, FaultKind::PastRange, 2}}, 0, good},
        {"records past the range without end", {{1, 1, FaultKind::PastRange, 0}}, VANDDLL_E_OTHER_REQUEST, good},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::fill(buffer.begin(), buffer.end(), '\0');
        SpoilNext(box, r.spoils);
        EXPECT_EQ(plr('S', 5, 1, 2, buffer.data(), 0), r.result);
        box.clearFaults();
        EXPECT_EQ(std::string(buffer.data()), r.text);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The receive ring of the gateway exchanges and the pulse sequence, over a
// scripted port and clock.
#include <deque>
#include <string>
#include <vector>

#include "link/comm_port.h"
#include "link_fixture.h"

namespace {

// Runs the port code over a scripted serial link and clock. For RequestPacket the test loads input
// and the ring's starting state, then compares the ring, its position, its count and what is left
// in input. For Clau the link and the clock write to one shared events list, which fixes the order
// of escapes and pauses between them. Time moves only when sleepMs is called, so no test really
// waits.
class ScriptedPort : public SerialLink {
public:
    std::deque<uint8_t> input;
    bool statusFails = false;
    int readLimit = -1;  // at most this many bytes per read when >= 0
    std::vector<std::string>* events = nullptr;

    bool purge() override { return true; }
    bool write(const uint8_t*, int) override { return true; }
    int waiting(uint32_t* errors) override {
        if (errors != nullptr) *errors = 0;
        return statusFails ? -1 : static_cast<int>(input.size());
    }
    // Hands over the smallest of n, the bytes in input and a readLimit of 0 or more; the rest
    // stays in input for a later call.
    int read(uint8_t* data, int n) override {
        int count = 0;
        while (count < n && !input.empty() && (readLimit < 0 || count < readLimit)) {
            data[count++] = input.front();
            input.pop_front();
        }
        return count;
    }
    bool waitReadable(unsigned) override { return !input.empty(); }
    bool escape(unsigned function) override {
        if (events != nullptr) events->push_back("escape " + std::to_string(function));
        return true;
    }
};

class ScriptedClock : public Clock {
public:
    std::vector<std::string>* events = nullptr;
    uint64_t now = 0;
    uint64_t nowMs() override { return now; }
    int64_t nowSeconds() override { return static_cast<int64_t>(now / 1000); }
    void sleepMs(unsigned ms) override {
        now += ms;
        if (events != nullptr) events->push_back("sleep " + std::to_string(ms));
    }
};

class ScriptedLinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        serial.events = &events;
        clock.events = &events;
        port.SetTransports(&serial, nullptr, &clock);
    }
    void TearDown() override {
        port.SetTransports(nullptr, nullptr, nullptr);
        LinkTest::TearDown();
    }

    std::vector<std::string> events;
    ScriptedPort serial;
    ScriptedClock clock;
    CCommPort port;
    CommandContext cx;
};

struct RingCase {
    const char* name;
    int32_t nRxIn;
    int32_t quants;
    int waiting;      // bytes 1, 2, 3 ... waiting in the port
    int readLimit;
    bool statusFails;
    int32_t result;
    int stored;       // bytes stored from nRxIn on
    int32_t nRxInAfter;
    const char* line;  // the one trace line of level 2 expected, if any
    const char* lineFunction;
};

// The ring has 255 positions. From 250, ten bytes fill 250 to 254 and then 0 to 4, which leaves
// the position at 5. A burst of 300 stores 255, leaves 45 in the port and brings the position back
// to 0.
const RingCase kRingCases[] = {
    {"fills the end of the ring and wraps", 250, 0, 10, -1, false, 1, 10, 5, nullptr, nullptr},
    {"behind bytes still held", 0, 3, 10, -1, false, 1, 10, 10, nullptr, nullptr},
    {"exactly to the end", 245, 0, 10, -1, false, 1, 10, 0, nullptr, nullptr},
    // A burst larger than the ring: what does not fit stays with the driver.
    {"burst larger than the ring", 0, 0, 300, -1, false, 1, 255, 0, nullptr, nullptr},
    {"ring already full", 7, 255, 5, -1, false, 1, 0, 7, nullptr, nullptr},
    {"nothing waiting", 17, 4, 0, -1, false, 1, 0, 17, "0 Chars to read", "RequestPacket"},
    {"status query fails", 17, 4, 10, -1, true, 0, 0, 17, nullptr, nullptr},
    {"short read", 0, 0, 10, 6, false, 1, 6, 6, "Get 6 characters, left to read 4",
     "ReadFromDevice"},
    {"position outside the ring", 300, 0, 4, -1, false, 1, 4, 4, nullptr, nullptr},
};

TEST_F(ScriptedLinkTest, RequestPacketStoresIntoTheRing) {
    for (const RingCase& c : kRingCases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        serial.input.clear();
        // The values run from 1 to 250 and then repeat, so a stored byte is never mistaken for the
        // zero of a cleared ring.
        for (int i = 0; i < c.waiting; ++i) serial.input.push_back(static_cast<uint8_t>(i % 250 + 1));
        serial.readLimit = c.readLimit;
        serial.statusFails = c.statusFails;
        // Marks the whole buffer, so that the checks can tell cleared positions from those left
        // alone.
        std::memset(cx.bufRx, 0xEE, sizeof cx.bufRx);
        cx.nRxIn = c.nRxIn;
        cx.quants = c.quants;

        EXPECT_EQ(port.RequestPacket(cx), c.result);
        EXPECT_EQ(cx.nRxIn, c.nRxInAfter);
        EXPECT_EQ(cx.quants, c.quants + c.stored);
        // Bytes that were not stored must still wait in the port: 10 waiting with a read limit of
        // 6 leave 4.
        if (!c.statusFails) {
            EXPECT_EQ(serial.input.size(), static_cast<size_t>(c.waiting - c.stored));
        }

        if (c.result == 1 && c.stored > 0) {
            // The bytes sit from the old position on (from 0 when it lay
            // outside the ring), wrapping at the ring's end; an empty ring is
            // cleared first, one that holds bytes keeps them.
            const int start = c.nRxIn >= 0 && c.nRxIn < 255 ? c.nRxIn : 0;
            // The clear covers 256 bytes although positions wrap at 255, so byte 255 is zero after
            // a start with an empty ring, while byte 256 keeps its mark.
            std::vector<int> expected(256, c.quants == 0 ? 0 : 0xEE);
            for (int k = 0; k < c.stored; ++k) expected[static_cast<size_t>((start + k) % 255)] = k % 250 + 1;
            for (int i = 0; i < 256; ++i) ASSERT_EQ(cx.bufRx[i], expected[static_cast<size_t>(i)]) << "position " << i;
            EXPECT_EQ(cx.bufRx[256], 0xEE);
        } else {
            // A call that stores nothing must leave the start of the ring as it was.
            EXPECT_EQ(cx.bufRx[0], 0xEE);
        }

        if (c.line != nullptr) {
            EXPECT_EQ(TextsOf(2, "| E|", c.lineFunction), std::vector<std::string>{c.line});
        }
        if (c.statusFails) {
            std::vector<std::string> failed = TextsOf(2, "| E|", "RequestPacket");
            ASSERT_EQ(failed.size(), 1u);
            // With position 0, rfind can match only at the start, so the text after this prefix is
            // free to vary.
            EXPECT_EQ(failed[0].rfind("ClearCommError Fails.", 0), 0u);
        }
    }
}

TEST_F(ScriptedLinkTest, ClauRefusesWithoutTouchingThePort) {
    struct {
        int32_t ethernet, portOpen, result;
    } const cases[] = {{1, 0, 11114}, {1, 1, 11114}, {0, 0, 2}};
    // The socket check comes before the port state: with ethernetInUse set the result is 11114
    // whether the port is open or not. The empty events list shows that no escape and no pause
    // came before the refusal.
    for (const auto& c : cases) {
        events.clear();
        port.ethernetInUse = c.ethernet;
        port.portOpen = c.portOpen;
        EXPECT_EQ(port.Clau(0), c.result);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(ScriptedLinkTest, ClauSendsThePulseSequence) {
    port.ethernetInUse = 0;
    port.portOpen = 1;
    EXPECT_EQ(port.Clau(12345), 0);

    // 66 pulses of 4 ms up and 4 ms down, with one short pulse (1 ms, 2 ms)
    // right after the second.
    std::vector<std::string> expected;
    auto pulse = [&](int up, int down) {
        expected.push_back("escape 14");
        expected.push_back("sleep " + std::to_string(up));
        expected.push_back("escape 12");
        expected.push_back("sleep " + std::to_string(down));
    };
    pulse(4, 4);
    pulse(4, 4);
    pulse(1, 2);
    // Two full pulses are already in the list, so these 64 bring them to 66.
    for (int i = 2; i < 66; ++i) pulse(4, 4);
    EXPECT_EQ(events, expected);
    // The 66 pulses of 8 ms take 528 ms and the short one adds 3, on a clock that starts at 0.
    EXPECT_EQ(clock.now, 531u);
}

}  // namespace

// SPDX-License-Identifier: MIT
// Two link objects on two threads, each with a simulated scale of its own:
// nothing of one link may leak into the other while both run at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/link_settings.h"
#include "interface/scale_comm.h"
#include "support/scratch_dir.h"
#include "support/settings_guard.h"
#include "trace/monitor_thread.h"
#include "vanddll.h"
#include "vandsim/engine.h"
#include "vandsim/server.h"

namespace {

constexpr int kRecords = 40;
constexpr int kRounds = 3;

// The PLU lines a link writes and reads back: scale, record and a price of
// its own in every line, so a line that crossed over cannot pass.
std::string PluLines(int scale, int price) {
    std::string text;
    for (int r = 1; r <= kRecords; ++r) {
        char name[16];
        std::snprintf(name, sizeof name, "ITEM%04d", r);
        char line[128];
        std::snprintf(line, sizeof line, "S %02d %06d 1 1 %-24s %06d 05 00000199 2 1 1 1\r\n", scale, r, name,
                      price + r);
        text += line;
    }
    return text;
}

// Writes the lines, reads them back and compares, a few rounds over.
void RunLink(CScaleComm& link, int scale, int price, std::string* failure) {
    std::vector<char> buffer(64 * 1024);
    for (int round = 0; round < kRounds && failure->empty(); ++round) {
        std::string lines = PluLines(scale, price + round * 100);
        link.SetCommand(39, 1, 'Q', 1);
        int rc = link.ExeCmd('S', scale, 1, kRecords, &lines[0], 0);
        if (rc != 0) {
            *failure = "write: " + std::to_string(rc);
            break;
        }
        std::fill(buffer.begin(), buffer.end(), '\0');
        link.SetCommand(39, 1, 'P', 1);
        rc = link.ExeCmd('S', scale, 1, kRecords, buffer.data(), 0);
        if (rc != 0) {
            *failure = "read: " + std::to_string(rc);
            break;
        }
        if (std::string(buffer.data()) != lines) *failure = "read back:\n" + std::string(buffer.data());
    }
}

class TwoLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Enter("vanddll-two"));
        LinkSettings.timeoutMs = 6000;
        LinkSettings.retries = 3;
        LinkSettings.deviceType = 1;
    }
    void TearDown() override {
        SetDebug(0, 0, 0, 0);
        serialServer.stop();
        udpServer.stop();
        unsetenv("VANDDLL_COM4");
        dir_.Leave();
    }

    SettingsGuard settings_;
    vandsim::Engine serialScale{{5}};
    vandsim::SimServer serialServer{serialScale};
    vandsim::Engine udpScale{{7}};
    vandsim::SimServer udpServer{udpScale};

private:
    ScratchDir dir_;
};

TEST_F(TwoLinks, SerialAndUdpLinksRunAtTheSameTime) {
    // The trace is shared by both links: switched on, it runs under both.
    ASSERT_EQ(SetDebug(1, 1, 1, 1), 0);
    CScaleComm serial;
    CScaleComm udp;
    setenv("VANDDLL_COM4", serialServer.startPty().c_str(), 1);
    LinkSettings.portIndex = 3;
    ASSERT_EQ(serial.OpenSerialLink(), 0);
    const uint16_t port = udpServer.startUdp("127.0.0.1", 0);
    ASSERT_EQ(udp.OpenSocketLink("127.0.0.1", 0, port), 0);

    std::string serialFailure, udpFailure;
    std::thread a([&] { RunLink(serial, 5, 1000, &serialFailure); });
    std::thread b([&] { RunLink(udp, 7, 5000, &udpFailure); });
    a.join();
    b.join();
    EXPECT_EQ(serialFailure, "");
    EXPECT_EQ(udpFailure, "");

    EXPECT_EQ(serial.CloseSerialLink(), 0);
    EXPECT_EQ(udp.CloseSocketLink(), 0);
}

}  // namespace

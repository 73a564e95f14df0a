// SPDX-License-Identifier: MIT
// A simulated scale 5 and the library, in a directory of their own so that
// DezavOdod.log holds only this test's lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "vanddll.h"
#include "vandsim/engine.h"
#include "vandsim/server.h"

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Enter("vanddll-it"));
        settimeouts(6000, 3, 12);
    }
    void TearDown() override {
        closeport();
        closesockets();
        setdebug(0, 0, 0, 0);
        server.stop();
        dir_.Leave();
    }

    // Serial port COM3 on a new pty served by the simulator.
    void OpenSerial() {
        std::string slave = server.startPty();
        setenv("VANDDLL_COM3", slave.c_str(), 1);
        ASSERT_EQ(iniport(2), 0);
    }
    void OpenUdp() {
        uint16_t port = server.startUdp("127.0.0.1", 0);
        ASSERT_EQ(opensocket("127.0.0.1", 0, port), 0);
    }

    // Ends the trace (which writes what is queued) and returns the log.
    std::string LogAfterStop() {
        setdebug(0, 0, 0, 0);
        std::ifstream f(dir_.path() + "/DezavOdod.log", std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    static std::vector<std::string> Lines(const char* text) {
        std::vector<std::string> out;
        std::string s = text;
        size_t at = 0;
        while (at < s.size()) {
            size_t end = s.find("\r\n", at);
            if (end == std::string::npos) end = s.size();
            out.push_back(s.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    // Frames that await no answer may still be on their way when the call returns.
    std::vector<std::string> FramesOnceThereAre(size_t n) {
        for (int i = 0; i < 200 && server.frameLog().size() < n; ++i) usleep(10000);
        return server.frameLog();
    }

    vandsim::Engine engine{{5}};
    vandsim::SimServer server{engine};
    std::vector<char> buffer = std::vector<char>(64 * 1024, '\0');

private:
    ScratchDir dir_;
};

// The worked PLU of record 10: APPLES at 1.250, flags 0x9B.
inline vandsim::Bytes ApplesRecord() {
    vandsim::Bytes data(32, 0);
    const char* name = "APPLES";
    for (int i = 0; name[i]; ++i) data[i] = static_cast<uint8_t>(name[i]);
    const uint8_t tail[] = {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B};
    for (int i = 0; i < 8; ++i) data[24 + i] = tail[i];
    return data;
}

// The same record after a write: the line carries blanks where the scale had
// padded the name with NUL bytes.
inline vandsim::Bytes ApplesWrittenRecord() {
    vandsim::Bytes data = ApplesRecord();
    for (int i = 6; i < 24; ++i) data[i] = ' ';
    return data;
}

inline const char* kApplesLine = "S 05 000010 1 1 APPLES                   001250 05 00000199 2 1 1 1";
// A PLU that was never written reads as zeros: blanks for the name.
inline std::string EmptyPluLine(int record) {
    char head[16];
    std::snprintf(head, sizeof head, "S 05 %06d", record);
    return std::string(head) + " 0 0 " + std::string(24, ' ') + " 000000 00 00000000 0 0 0 0";
}

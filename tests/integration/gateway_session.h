// SPDX-License-Identifier: MIT
// The library against the simulated gateway box on a pty, in a scratch
// directory of its own: scale 5 on line 1, scale 12 on line 2.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gateway_spoils.h"
#include "support/scratch_dir.h"
#include "vanddll.h"
#include "vandsim/engine.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"

class GatewaySession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Enter("vanddll-gw"));
        ASSERT_TRUE(box.placeScale(2, 12));
        setenv("VANDDLL_COM3", server.startPty().c_str(), 1);
        // A silent box costs 300 ms per wait and two waits per call.
        settimeouts(300, 1, 12);
        ASSERT_EQ(openport(2, 12, 0, 4, 0, 0, 0), 0);
    }
    void TearDown() override {
        closeport();
        closesockets();
        setdebug(0, 0, 0, 0);
        openport(2, 12, 0, 4, 0, 0, 1);  // back to Direct for the other tests
        closeport();
        settimeouts(6000, 3, 12);
        server.stop();
        unsetenv("VANDDLL_COM3");
        dir_.Leave();
    }
    std::vector<std::string> FramesSeen() const { return server.frameLog(); }

    vandsim::Engine engine{{5, 12}};
    vandsim::GatewayBox box{engine};
    vandsim::SimServer server{box};
    std::vector<char> buffer = std::vector<char>(64 * 1024, '\0');

private:
    ScratchDir dir_;
};

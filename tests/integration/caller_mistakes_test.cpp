// SPDX-License-Identifier: MIT
// The caller-mistake table against the exports as a caller links them, with a
// UDP link to a simulated line of scales that all answer.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/caller_mistakes.h"
#include "support/scratch_dir.h"
#include "vanddll.h"
#include "vandsim/engine.h"
#include "vandsim/server.h"

namespace {

std::vector<unsigned> AllScales() {
    std::vector<unsigned> s(32);
    std::iota(s.begin(), s.end(), 1u);
    return s;
}

TEST(CallerMistakes, EveryExportGivesANamedCode) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Enter("vanddll-mistakes"));
    vandsim::Engine engine{AllScales()};
    vandsim::SimServer server{engine};
    const uint16_t port = server.startUdp("127.0.0.1", 0);
    auto restore = [port] {
        closeport();
        closesockets();
        setdebug(0, 0, 0, 0);
        // Short waits, one scale surveyed: every call ends quickly.
        settimeouts(1000, 0, 1);
        opensocket("127.0.0.1", 0, port);
    };
    restore();
    std::vector<std::string> failures;
    callermistakes::Run([](const char* name) { return dlsym(RTLD_DEFAULT, name); }, restore,
                        [&](const std::string& what) { failures.push_back(what); });
    EXPECT_EQ(failures, std::vector<std::string>{});
    closesockets();
    settimeouts(6000, 3, 12);
    server.stop();
}

}  // namespace

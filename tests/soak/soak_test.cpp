// The fault soak: thousands of reads, writes and special commands through the
// exports against the simulator, over a pty, over UDP and through a gateway
// box, with faults at a seeded rate. VANDDLL_SOAK_SEED replays a run;
// VANDDLL_SOAK_CALLS and VANDDLL_SOAK_SECONDS give the calls per link and the
// bound on its time, VANDDLL_SOAK_PER_MILLE the chance of a fault per request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "soak_driver.h"
#include "support/scratch_dir.h"
#include "support/settings_guard.h"
#include "vanddll.h"

namespace {

struct LinkRun {
    const char* name;
    unsigned calls;
    unsigned seconds;
};

// Three links within two minutes, run one after the other.
const LinkRun kRuns[] = {
    {"serial", 1500, 40},
    {"udp", 1500, 35},
    {"gateway", 1200, 40},
};

void PrintTo(const LinkRun& r, std::ostream* os) { *os << r.name; }

class Soak : public ::testing::TestWithParam<LinkRun> {
protected:
    void SetUp() override {
        // The trace log goes to the current directory.
        ASSERT_TRUE(dir_.Enter("vanddll-soak"));
    }
    void TearDown() override {
        closeport();
        closesockets();
        setdebug(0, 0, 0, 0);
        dir_.Leave();
    }

private:
    SettingsGuard settings_;
    ScratchDir dir_;
};

TEST_P(Soak, EveryCallKeepsTheInvariants) {
    const LinkRun& run = GetParam();
    const uint32_t seed = soak::RunSeed();
    std::unique_ptr<soak::SoakLink> link = soak::MakeSoakLink(run.name);
    ASSERT_NE(link, nullptr);
    soak::SoakDriver driver(*link, seed,
                            static_cast<unsigned>(soak::EnvNumber("VANDDLL_SOAK_CALLS", run.calls)),
                            static_cast<unsigned>(soak::EnvNumber("VANDDLL_SOAK_SECONDS", run.seconds)));
    const std::string failure = driver.Run();
    std::printf("%s\n", driver.Summary().c_str());
    EXPECT_EQ(failure, "") << "replay with VANDDLL_SOAK_SEED=" << seed;
}

INSTANTIATE_TEST_SUITE_P(Links, Soak, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<LinkRun>& i) { return std::string(i.param.name); });

}  // namespace

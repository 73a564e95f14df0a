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
        char dir[] = "/tmp/vanddll-soak.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        // The trace log goes to the current directory.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        closeport();
        closesockets();
        setdebug(0, 0, 0, 0);
        if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    SettingsGuard settings_;
    std::string dir_, previous_;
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

// SPDX-License-Identifier: MIT
// vandd against vandctl push, in the same run: a 500-line price job to 64
// simulated UDP scales that answer after 2 ms, through the vandd program's
// hot folder (from the file renamed in to its report written), beside
// vandctl push of the same file (goal: vandd at most 1.1 times push). Then
// vandd idle over the 64 scales, probed every 30 s: its processor time over
// a minute (goal: below 0.5 % of a core), and its resident memory idle and
// at its peak during the job. Alternating rounds; the best of each counts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_prices.h"
#include "bench_process.h"
#include "vandsim/fleet.h"

namespace {

using bench::CpuSeconds;
using bench::Spawn;
using bench::StatusKb;

constexpr unsigned kLines = 500;
// BENCH_SCALES and BENCH_IDLE_S change the shop's size and the idle time.
unsigned kScales = 64;
unsigned kIdleS = 60;
constexpr int kRounds = 3;
using Clock = std::chrono::steady_clock;

std::string PluText(unsigned round) { return bench::PluText(kLines, round); }


bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}



}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const char* n = std::getenv("BENCH_SCALES")) kScales = static_cast<unsigned>(std::atoi(n));
    if (const char* n = std::getenv("BENCH_IDLE_S")) kIdleS = static_cast<unsigned>(std::atoi(n));
    vandsim::FleetConfig fc;
    fc.count = kScales;
    fc.scales = {1};
    fc.replyDelayMs = 2;
    vandsim::Fleet fleet(fc);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    char scratch[] = "/tmp/bench-vandd.XXXXXX";
    const std::string dir = mkdtemp(scratch);
    std::string udp, config = "[service]\ndata_dir = \"" + dir +
                              "/data\"\n[jobs]\ntimeout_ms = 1000\nretries = 0\n[status]\nprobe_interval = 30\n";
    for (unsigned k = 0; k < kScales; ++k) {
        udp += (k ? "," : "") + std::string("127.0.0.1:") + std::to_string(ports[k]);
        config += "[[scale]]\nname = \"s" + std::to_string(k) + "\"\nlink = \"udp://127.0.0.1:" +
                  std::to_string(ports[k]) + "\"\nnumber = 1\n";
    }
    std::ofstream(dir + "/vandd.toml") << config;
    const pid_t vandd = Spawn({VANDD_PATH, "--config", dir + "/vandd.toml"}, dir + "/vandd.log");
    while (!Exists(dir + "/data/incoming")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // its first probes
    const long idleKb = StatusKb(vandd, "VmRSS:");

    double bestPush = 1e9, bestVandd = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const std::string file = dir + "/push-" + std::to_string(round) + ".txt";
        std::ofstream(file, std::ios::binary) << PluText(round * 2);
        auto t0 = Clock::now();
        const pid_t push = Spawn({VANDCTL_PATH, "push", "--udp", udp, "--file", file, "--timeout", "1000", "--retries",
                                  "0", "-q"},
                                 dir + "/push.log");
        int status = 0;
        waitpid(push, &status, 0);
        const double pushS = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "push failed: %d\n", status);
        bestPush = std::min(bestPush, pushS);

        const std::string name = "prices-" + std::to_string(round) + ".txt";
        std::ofstream(dir + "/data/.next", std::ios::binary) << PluText(round * 2 + 1);
        t0 = Clock::now();
        std::rename((dir + "/data/.next").c_str(), (dir + "/data/incoming/" + name).c_str());
        const std::string report = dir + "/data/done/" + name + ".report.json";
        while (!Exists(report) && std::chrono::duration<double>(Clock::now() - t0).count() < 120)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double vanddS = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!Exists(report)) std::fprintf(stderr, "vandd's job did not end\n");
        bestVandd = std::min(bestVandd, vanddS);
        std::printf("round %d: vandctl push %.3f s, vandd %.3f s\n", round + 1, pushS, vanddS);
    }
    const long peakKb = StatusKb(vandd, "VmHWM:");
    std::printf("500 lines to %u scales (2 ms replies): vandctl push %.3f s, vandd %.3f s: %.2fx\n", kScales, bestPush,
                bestVandd, bestVandd / bestPush);
    std::printf("vandd resident memory: idle %ld kB, peak during the jobs %ld kB\n", idleKb, peakKb);
    // Idle: a minute, two probe rounds of every scale.
    const double cpu0 = CpuSeconds(vandd);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleS));
    const double cpu = CpuSeconds(vandd) - cpu0, wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("vandd idle over %u scales probed every 30 s: %.3f s of processor in %.0f s: %.3f %% of a core\n",
                kScales, cpu, wall, 100 * cpu / wall);
    kill(vandd, SIGTERM);
    int status = 0;
    waitpid(vandd, &status, 0);
    fleet.stop();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

// SPDX-License-Identifier: MIT
// vandctl push of 500 PLU lines to 16 simulated UDP scales that each answer
// after 2 ms, with --jobs 16, beside the same push to one scale alone, in
// the same run: the ratio sixteen/one of the wall times is the figure (goal:
// at most 1.3). The processor time of the vandctl process goes beside it.
// The two are measured in alternating rounds and the best round of each
// counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vandsim/fleet.h"

extern char** environ;

namespace {

constexpr unsigned kScales = 16;
constexpr unsigned kLines = 500;
constexpr uint32_t kReplyDelayMs = 2;
constexpr int kRounds = 3;

struct Timing {
    double wallS = 0;
    double cpuS = 0;
    bool ok = false;
};

// The text-line form of file 1, one PLU a line.
std::string PluText() {
    std::string text;
    for (unsigned i = 1; i <= kLines; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "BENCH ITEM %u", i);
        char line[96];
        std::snprintf(line, sizeof line, "S 05 %06u 0 0 %-24s %06u 01 00000205 1 0 0 0\r\n", 1000 + i, name,
                      100 + i % 900);
        text += line;
    }
    return text;
}

// Runs vandctl with args, its output dropped; wall and processor time of
// the process.
Timing Vandctl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string path = VANDCTL_PATH;
    argv.push_back(&path[0]);
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Timing t;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return t;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return t;
    t.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

void Keep(Timing* best, const Timing& t) {
    if (t.ok && (!best->ok || t.wallS < best->wallS)) *best = t;
}

void BM_PushToSixteenScales(benchmark::State& state) {
    char folder[] = "/tmp/bench_push.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string file = std::string(folder) + "/prices.txt";
    std::ofstream(file, std::ios::binary) << PluText();

    vandsim::FleetConfig config;
    config.count = kScales;
    config.scales = {5};
    config.replyDelayMs = kReplyDelayMs;
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    std::string all;
    for (uint16_t p : ports) all += (all.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(p);
    const std::string one = "127.0.0.1:" + std::to_string(ports[0]);

    Timing single, sixteen;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Keep(&single, Vandctl({"push", "--udp", one, "--file", file}));
            Keep(&sixteen, Vandctl({"push", "--udp", all, "--file", file, "--jobs", std::to_string(kScales)}));
        }
    }
    fleet.stop();
    std::remove(file.c_str());
    rmdir(folder);
    if (!single.ok || !sixteen.ok) {
        state.SkipWithError("a push failed");
        return;
    }
    state.counters["one_scale_s"] = single.wallS;
    state.counters["sixteen_scales_s"] = sixteen.wallS;
    state.counters["ratio"] = sixteen.wallS / single.wallS;
    state.counters["one_scale_cpu_s"] = single.cpuS;
    state.counters["sixteen_scales_cpu_s"] = sixteen.cpuS;
}
BENCHMARK(BM_PushToSixteenScales)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// Processor time the library spends while a scale stays silent: the exchange
// must sleep on the port until its deadline. Reports cpu_percent of the wall
// time of one full time-out (goal: below 1 %).
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/link_settings.h"
#include "interface/scale_link_app.h"

namespace {

double Seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// deviceType 1: a silent scale; 0: a silent gateway box.
void SilentTimeout(benchmark::State& state, int deviceType) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    setenv("VANDDLL_COM7", ttyname(slave), 1);
    CScaleLinkApp& app = theApp();
    if (app.openport(6, 12, 0, 4, 0, 0, deviceType) != 0) {
        state.SkipWithError("openport failed");
        return;
    }
    // 2000 ms is two whole seconds: the exchange gives up after three of silence.
    app.settimeouts(2000, 0, -1);
    std::vector<char> buffer(4096);
    double cpu = 0, wall = 0;
    int result = 0;
    for (auto _ : state) {
        double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        result = app.plr('S', 5, 1, 1, buffer.data(), 0);
        cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += Seconds(CLOCK_MONOTONIC) - w0;
    }
    state.counters["result"] = result;
    state.counters["wall_s"] = wall / state.iterations();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    app.closeport();
    app.openport(6, 12, 0, 4, 0, 0, 1);
    app.closeport();
    close(slave);
    close(master);
}

void BM_SilentTimeout(benchmark::State& state) { SilentTimeout(state, 1); }
// The gateway waits timeoutMs (2 s) twice: the request and one repeat.
void BM_SilentGatewayTimeout(benchmark::State& state) { SilentTimeout(state, 0); }
BENCHMARK(BM_SilentTimeout)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentGatewayTimeout)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// Processor time of the Direct exchange over UDP while the scale stays
// silent: the exchange must sleep on the socket until its deadline. Reports
// cpu_percent of the wall time of the whole exchange, and the same figure for
// a plain sleep of that length as the baseline of this run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "core/link_settings.h"
#include "interface/scale_link_app.h"

namespace {

double Seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A UDP socket on 127.0.0.1 with a port of the system's choice; -1 on failure.
int BoundSocket(int* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

void BM_SilentScaleOverUdp(benchmark::State& state) {
    int scalePort = 0, localPort = 0;
    int scale = BoundSocket(&scalePort);  // receives the requests, never answers
    int probe = BoundSocket(&localPort);
    if (scale < 0 || probe < 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    close(probe);
    CScaleLinkApp& app = theApp();
    if (app.opensocket("127.0.0.1", localPort, scalePort) != 0) {
        close(scale);
        state.SkipWithError("opensocket failed");
        return;
    }
    // 1000 ms is one whole second: each of the two sends times out after two.
    app.settimeouts(1000, 2, -1);
    std::vector<char> buffer(4096);
    double cpu = 0, wall = 0, baselineCpu = 0, baselineWall = 0;
    int result = 0;
    for (auto _ : state) {
        double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        result = app.plr('S', 5, 1, 1, buffer.data(), 0);
        double spent = Seconds(CLOCK_MONOTONIC) - w0;
        cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += spent;

        w0 = Seconds(CLOCK_MONOTONIC);
        c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        usleep(static_cast<useconds_t>(spent * 1e6));
        baselineCpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        baselineWall += Seconds(CLOCK_MONOTONIC) - w0;
    }
    state.counters["result"] = result;
    state.counters["wall_s"] = wall / state.iterations();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["sleep_cpu_percent"] = 100.0 * baselineCpu / baselineWall;
    app.closesockets();
    close(scale);
}
BENCHMARK(BM_SilentScaleOverUdp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

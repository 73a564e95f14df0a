// SPDX-License-Identifier: MIT
// Records per second for plr through the simulated gateway box answering at
// once, beside a raw client that speaks the same frames without the library
// (the request, then an ACK after every record frame), in the same run: the
// ratio library/raw is the figure (goal: at least 0.9). The two are measured
// in alternating rounds and the best round of each counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/scale_link_app.h"
#include "raw_client.h"
#include "vandsim/engine.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"

namespace {

using rawclient::Now;
using rawclient::OpenRawPty;

constexpr int kRecords = 1000;
constexpr int kRounds = 5;

std::string ReadRequest() {
    char body[32];
    std::snprintf(body, sizeof body, "2S 0522%06d%06d0000", 1, kRecords);
    unsigned sum = 0;
    for (const char* c = body; *c; ++c) sum += static_cast<unsigned char>(*c);
    char frame[48];
    std::snprintf(frame, sizeof frame, "\x02%s%02u\x03", body, sum % 100);
    return frame;
}

// Reads to the end of the next record frame; true unless it held EOT.
bool NextFrame(int fd, bool* more) {
    uint8_t buf[512];
    bool eot = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) eot = eot || buf[i] == 0x04;
        if (buf[n - 1] == 0x03) {
            *more = !eot;
            return true;
        }
    }
}

double RawRate(int fd) {
    const std::string request = ReadRequest();
    const uint8_t ack = 0x06;
    const double t0 = Now();
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 0;
    int records = 0;
    bool more = true;
    while (more) {
        if (!NextFrame(fd, &more) || write(fd, &ack, 1) != 1) return 0;
        if (more) ++records;
    }
    return records == kRecords ? kRecords / (Now() - t0) : 0;
}

void BM_PlrThroughGateway(benchmark::State& state) {
    vandsim::Engine engine({5});
    vandsim::GatewayBox box(engine);
    vandsim::SimServer server(box);
    const std::string slave = server.startPty();
    setenv("VANDDLL_COM8", slave.c_str(), 1);
    CScaleLinkApp& app = theApp();
    std::vector<char> buffer(kRecords * 128 + 4096);
    double raw = 0, lib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const int fd = OpenRawPty(slave);
            raw = std::max(raw, RawRate(fd));
            close(fd);
            if (app.openport(7, 12, 0, 4, 0, 0, 0) != 0) {
                state.SkipWithError("openport failed");
                return;
            }
            const double t0 = Now();
            const int result = app.plr('S', 5, 1, kRecords, buffer.data(), 0);
            if (result == 0) lib = std::max(lib, kRecords / (Now() - t0));
            app.closeport();
        }
    }
    state.counters["raw_records_per_s"] = raw;
    state.counters["lib_records_per_s"] = lib;
    state.counters["ratio"] = raw > 0 ? lib / raw : 0;
    app.openport(7, 12, 0, 4, 0, 0, 1);
    app.closeport();
    server.stop();
}
BENCHMARK(BM_PlrThroughGateway)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// Rows per second for formr (the 256 records of the format picture into a
// bitmap file) against vand-sim answering at once, beside a raw stop-and-wait
// client that reads the same records without the library and writes no file,
// in the same run: the ratio library/raw is the figure (goal: at least 0.9,
// the file must not be what holds the transfer up). The two are measured in
// alternating rounds (many: one round takes a few milliseconds) and the best
// round of each counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interface/scale_link_app.h"
#include "raw_client.h"
#include "vandsim/engine.h"
#include "vandsim/server.h"
#include "vandsim/wire.h"

namespace {

using rawclient::AwaitReply;
using rawclient::Now;
using rawclient::OpenRawPty;

constexpr int kRows = 256;
constexpr int kRounds = 20;

vandsim::Bytes RowRequest(int record) {
    vandsim::Bytes body = {0x85, 0x00, 'P', 39, static_cast<uint8_t>(record), 0, 0};
    body.push_back(vandsim::checksum(body));
    return vandsim::stuffFrame(body);
}

double RawRate(int fd, bool datagram) {
    const double t0 = Now();
    for (int r = kRows - 1; r >= 0; --r) {
        const vandsim::Bytes frame = RowRequest(r);
        const ssize_t sent =
            datagram ? send(fd, frame.data(), frame.size(), 0) : write(fd, frame.data(), frame.size());
        if (sent != static_cast<ssize_t>(frame.size()) || !AwaitReply(fd, datagram)) return 0;
    }
    return kRows / (Now() - t0);
}

double LibraryRate(CScaleLinkApp& app, const std::string& path) {
    const double t0 = Now();
    const int result = app.formr('S', 5, path.c_str());
    const double t = Now() - t0;
    return result == 0 ? kRows / t : 0;
}

void Report(benchmark::State& state, double raw, double lib) {
    state.counters["raw_rows_per_s"] = raw;
    state.counters["lib_rows_per_s"] = lib;
    state.counters["ratio"] = raw > 0 ? lib / raw : 0;
}

// A picture worth writing: every row differs.
void Seed(vandsim::Engine& engine) {
    for (unsigned r = 0; r < kRows; ++r) {
        vandsim::Bytes row(24);
        for (unsigned j = 0; j < 24; ++j) row[j] = static_cast<uint8_t>(r * 7 + j * 13);
        engine.putRecord(5, 39, r, row);
    }
}

std::string OutputPath() {
    char dir[] = "/tmp/vanddll-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return "formr-bench.bmp";
    return std::string(dir) + "/formr.bmp";
}

void RemoveOutput(const std::string& path) {
    std::remove(path.c_str());
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) rmdir(path.substr(0, slash).c_str());
}

void BM_FormrOverPty(benchmark::State& state) {
    vandsim::Engine engine({5});
    Seed(engine);
    vandsim::SimServer server(engine);
    const std::string slave = server.startPty();
    setenv("VANDDLL_COM8", slave.c_str(), 1);
    CScaleLinkApp& app = theApp();
    const std::string path = OutputPath();
    double raw = 0, lib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const int fd = OpenRawPty(slave);
            raw = std::max(raw, RawRate(fd, false));
            close(fd);
            if (app.iniport(7) != 0) {
                state.SkipWithError("iniport failed");
                return;
            }
            lib = std::max(lib, LibraryRate(app, path));
            app.closeport();
        }
    }
    Report(state, raw, lib);
    RemoveOutput(path);
    server.stop();
}
BENCHMARK(BM_FormrOverPty)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FormrOverUdp(benchmark::State& state) {
    vandsim::Engine engine({5});
    Seed(engine);
    vandsim::SimServer server(engine);
    const uint16_t port = server.startUdp("127.0.0.1", 0);
    CScaleLinkApp& app = theApp();
    const std::string path = OutputPath();
    double raw = 0, lib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(0x7F000001);
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            raw = std::max(raw, RawRate(fd, true));
            close(fd);
            if (app.opensocket("127.0.0.1", 0, port) != 0) {
                state.SkipWithError("opensocket failed");
                return;
            }
            lib = std::max(lib, LibraryRate(app, path));
            app.closesockets();
        }
    }
    Report(state, raw, lib);
    RemoveOutput(path);
    server.stop();
}
BENCHMARK(BM_FormrOverUdp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

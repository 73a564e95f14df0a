// SPDX-License-Identifier: MIT
// Records per second for plr against vand-sim answering at once, beside a raw
// stop-and-wait client that sends the same frames without the library, in the
// same run: the ratio library/raw is the figure (goal: at least 0.9). The two
// are measured in alternating rounds and the best round of each counts, since
// a pty's delivery time varies from one moment to the next.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/scale_link_app.h"
#include "raw_client.h"
#include "vandsim/engine.h"
#include "vandsim/server.h"
#include "vandsim/wire.h"

namespace {

using rawclient::AwaitReply;
using rawclient::Now;
using rawclient::OpenRawPty;

constexpr int kRecords = 1000;

vandsim::Bytes ReadRequest(int record) {
    // The record number goes low byte first: record 1000 is 0x03E8, so the body carries 0xE8 and
    // then 0x03.
    vandsim::Bytes body = {0x85, 0x00, 'P', 1, static_cast<uint8_t>(record & 0xFF),
                           static_cast<uint8_t>(record >> 8), 0};
    // The checksum is taken over the seven unstuffed bytes and appended before stuffing, so that
    // it is stuffed along with the rest.
    body.push_back(vandsim::checksum(body));
    return vandsim::stuffFrame(body);
}

// Keeps one request in flight: the next frame is built and sent only after the reply to the last.
// A short send or a failed wait gives up the whole round with 0, which can never win the std::max
// in the callers.
double RawRate(int fd, bool datagram) {
    double t0 = Now();
    for (int r = 1; r <= kRecords; ++r) {
        vandsim::Bytes frame = ReadRequest(r);
        ssize_t sent = datagram ? send(fd, frame.data(), frame.size(), 0) : write(fd, frame.data(), frame.size());
        if (sent != static_cast<ssize_t>(frame.size()) || !AwaitReply(fd, datagram)) return 0;
    }
    return kRecords / (Now() - t0);
}

// Only the plr call is timed; the caller opens and closes the link outside it. A failed call
// counts as 0, like a failed raw round.
double LibraryRate(CScaleLinkApp& app, std::vector<char>& buffer) {
    double t0 = Now();
    int result = app.plr('S', 5, 1, kRecords, buffer.data(), 0);
    double t = Now() - t0;
    return result == 0 ? kRecords / t : 0;
}

constexpr int kRounds = 5;

void Report(benchmark::State& state, double raw, double lib) {
    state.counters["raw_records_per_s"] = raw;
    state.counters["lib_records_per_s"] = lib;
    // raw is still 0 when every raw round failed, and the ratio is then reported as 0 instead of
    // dividing by it.
    state.counters["ratio"] = raw > 0 ? lib / raw : 0;
}

void BM_PlrOverPty(benchmark::State& state) {
    vandsim::Engine engine({5});
    vandsim::SimServer server(engine);
    std::string slave = server.startPty();
    setenv("VANDDLL_COM8", slave.c_str(), 1);
    CScaleLinkApp& app = theApp();
    // 132096 bytes, allocated once so that no round pays for it.
    std::vector<char> buffer(kRecords * 128 + 4096);
    double raw = 0, lib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const int fd = OpenRawPty(slave);
            raw = std::max(raw, RawRate(fd, false));
            // Closed before the library opens the same slave, so that two readers never compete
            // for the reply bytes.
            close(fd);
            if (app.iniport(7) != 0) {
                state.SkipWithError("iniport failed");
                return;
            }
            lib = std::max(lib, LibraryRate(app, buffer));
            app.closeport();
        }
    }
    Report(state, raw, lib);
    server.stop();
}
// One iteration, since the rounds are looped inside. The time printed covers both clients and the
// opening of links, so read the counters instead.
BENCHMARK(BM_PlrOverPty)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlrOverUdp(benchmark::State& state) {
    vandsim::Engine engine({5});
    vandsim::SimServer server(engine);
    uint16_t port = server.startUdp("127.0.0.1", 0);
    CScaleLinkApp& app = theApp();
    std::vector<char> buffer(kRecords * 128 + 4096);
    double raw = 0, lib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(0x7F000001);
            // Connecting fixes the peer, which lets RawRate call send without an address.
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            raw = std::max(raw, RawRate(fd, true));
            close(fd);
            if (app.opensocket("127.0.0.1", 0, port) != 0) {
                state.SkipWithError("opensocket failed");
                return;
            }
            lib = std::max(lib, LibraryRate(app, buffer));
            app.closesockets();
        }
    }
    Report(state, raw, lib);
    server.stop();
}
BENCHMARK(BM_PlrOverUdp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

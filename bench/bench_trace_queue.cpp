// SPDX-License-Identifier: MIT
// The trace queue at its bound. The log is on a full disk (DezavOdod.log, in
// a directory of its own, links to /dev/full) and the writer thread runs, so
// every batch fails and the lines stay queued until the queue is full. Each
// run fills the queue first, then measures a trace call that finds it full.
// Counters: queued lines and text bytes, the resident size now and at its
// peak, and its growth over the size before any tracing.
//
//   build/linux/bench/bench_trace_queue
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_process.h"
#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

namespace {

using bench::PeakResidentMiB;
using bench::ResidentMiB;

double g_startRssMiB = 0;



bool PointLogAt(const char* target) {
    unlink("DezavOdod.log");
    return symlink(target, "DezavOdod.log") == 0;
}

// Empties the queue into /dev/null, so that every run fills it with its own lines.
void DrainQueue() {
    PointLogAt("/dev/null");
    g_Monitor.WriteMessages();
    PointLogAt("/dev/full");
}

void BM_TraceIntoFullQueue(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'q');
    DrainQueue();
    SetDebug(1, 1, 1, 1);
    while (g_Monitor.DroppedMessages() == 0) TraceLine(TraceLevel::Io, TraceKind::DataReceive, "LeerCarsPu", text.c_str());

    for (auto _ : state) TraceLine(TraceLevel::Io, TraceKind::DataReceive, "LeerCarsPu", text.c_str());

    state.counters["queued_lines"] = static_cast<double>(g_Monitor.QueuedMessages());
    state.counters["queued_MiB"] = static_cast<double>(g_Monitor.QueuedBytes()) / (1024.0 * 1024.0);
    state.counters["rss_MiB"] = ResidentMiB();
    state.counters["rss_growth_MiB"] = ResidentMiB() - g_startRssMiB;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    SetDebug(0, 0, 0, 0);
}

// Short lines meet the bound on the number of lines, long ones the bound on bytes.
BENCHMARK(BM_TraceIntoFullQueue)->Arg(60)->Arg(4000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/vand-bench-trace-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0 || !PointLogAt("/dev/full")) {
        perror("bench_trace_queue: log on a full disk");
        return 1;
    }
    g_startRssMiB = ResidentMiB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DrainQueue();
    unlink("DezavOdod.log");
    if (chdir("/") != 0 || rmdir(dir) != 0) perror("bench_trace_queue: cleaning up");
    return 0;
}

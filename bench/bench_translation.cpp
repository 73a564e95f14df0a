// SPDX-License-Identifier: MIT
// PLU record translation in both directions with tracing off, in lines per
// second on one core (goal: a million or more each way). The baseline in the
// same run is a plain copy of a line-sized buffer, so the ratio of the two
// stays comparable from machine to machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "records/record_layout.h"
#include "records/translation.h"

namespace {

std::unique_ptr<CommandContext> PluContext() {
    LinkSettings.traceOn = 0;
    auto cx = std::make_unique<CommandContext>();
    cx->pLayout = FindRecordLayout(1);
    cx->nFile = 1;
    cx->cMode = 'S';
    cx->nScale = 3;
    cx->nFirst = 0;
    cx->nLast = 65535;
    cx->nRecLen = 39;
    uint8_t* r = cx->bufResp;
    r[0] = r[1] = '|';
    r[2] = 0x85;
    r[4] = 'P';
    r[5] = 1;
    r[6] = 0xD2;
    r[7] = 0x04;
    std::memcpy(r + 9, "APPLES \x82\x81 GOLDEN DELICIOUS", 24);
    const uint8_t rest[] = {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B};
    std::memcpy(r + 33, rest, sizeof rest);
    cx->quants = 43;
    r[42] = '}';
    return cx;
}

void BM_CopyLineBaseline(benchmark::State& state) {
    char from[80], to[80];
    std::memset(from, 'x', sizeof from);
    for (auto _ : state) {
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, 71);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(to);
}
BENCHMARK(BM_CopyLineBaseline);

void BM_PluRecordToLine(benchmark::State& state) {
    auto cx = PluContext();
    char line[kMaxLineChars + 1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(TraduccioBAL2PC(*cx, cx->bufResp, cx->quants, line));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PluRecordToLine);

void BM_PluLineToRecord(benchmark::State& state) {
    auto cx = PluContext();
    char line[kMaxLineChars + 1];
    const int32_t n = TraduccioBAL2PC(*cx, cx->bufResp, cx->quants, line);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TraduccioPC2BAL(*cx, line, static_cast<size_t>(n), cx->bufOrd));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PluLineToRecord);

}  // namespace

BENCHMARK_MAIN();

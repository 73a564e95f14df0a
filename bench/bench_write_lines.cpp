// SPDX-License-Identifier: MIT
// Splitting a write text into lines: text whose lines end in CR alone must
// cost what text with CR LF costs, linear in its size. The lines are for
// another scale, so the exchange is never reached and only the splitting and
// the line check are measured; the CR LF text of the same size is the
// baseline.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "direct/direct_exchange.h"
#include "direct/direct_flows.h"
#include "records/record_layout.h"

namespace {

class NoExchange : public DirectExchange {
public:
    int32_t Exchange(CommandContext&, const uint8_t*, int) override { return 0; }
    bool SendWithoutAnswer(CommandContext&, const uint8_t*, int) override { return true; }
    bool Purge(CommandContext&) override { return true; }
};

std::string Text(size_t bytes, const char* end) {
    const std::string line = std::string("S 09 000010 1 1 APPLES                   001250 05 00000199 2 1 1 1") + end;
    std::string text;
    while (text.size() + line.size() <= bytes) text += line;
    return text;
}

void Split(benchmark::State& state, const char* end) {
    LinkSettings.traceOn = 0;
    std::string text = Text(static_cast<size_t>(state.range(0)), end);
    auto cx = std::make_unique<CommandContext>();
    NoExchange link;
    for (auto _ : state) {
        cx->pLayout = FindRecordLayout(1);
        cx->nFile = 1;
        cx->cCmd = 'Q';
        cx->nRecLen = 39;
        cx->cMode = 'S';
        cx->nScale = 5;
        cx->nFirst = 0;
        cx->nLast = 65535;
        cx->pBuffer = &text[0];
        benchmark::DoNotOptimize(ExeWriteDirectCommand(*cx, link));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_LinesEndingInCrLf(benchmark::State& state) { Split(state, "\r\n"); }
void BM_LinesEndingInCr(benchmark::State& state) { Split(state, "\r"); }

BENCHMARK(BM_LinesEndingInCrLf)->Arg(64 << 10)->Arg(512 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesEndingInCr)->Arg(64 << 10)->Arg(512 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

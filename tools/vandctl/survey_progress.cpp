// SPDX-License-Identifier: MIT
#include "survey_progress.h"

#include <cstdio>
#include <cstring>

namespace {

// What the trace has said so far: the address last read and the gateway line
// selected for it (-1 without a selection), and the selections seen.
struct Polling {
    int address = -1;
    int line = -1;
    int selections = 0;
};

struct Display {
    const char* name;
    Polling polling, shown;
};

void Take(const char* line, Polling* polling) {
    if (std::strstr(line, "|Execute SetLin") != nullptr) {
        ++polling->selections;
        return;
    }
    const char* at = std::strstr(line, "|CFG T ");
    if (at == nullptr) return;
    int scale = 0, type = 0;
    if (std::sscanf(at + 7, "%d %d", &scale, &type) != 2 || type != 4) return;
    polling->address = scale;
    polling->line = polling->selections - 1;
}

void Show(Display* d) {
    const Polling& p = d->polling;
    if (p.address < 0 || (p.address == d->shown.address && p.line == d->shown.line)) return;
    d->shown = p;
    if (p.line >= 0)
        std::fprintf(stderr, "\r%s: gateway line %d, scale %d   ", d->name, p.line, p.address);
    else
        std::fprintf(stderr, "\r%s: reading address %d   ", d->name, p.address);
    std::fflush(stderr);
}

void OnTrace(void* user, int, int, const char* line) {
    Display* d = static_cast<Display*>(user);
    Take(line, &d->polling);
    Show(d);
}

}  // namespace

int RunSurveyShowingProgress(vand_t* h, const char* name, const std::function<int()>& call) {
    Display display{name, {}, {}};
    if (vand_set_trace(h, &OnTrace, &display) != VAND_OK) return call();
    // The display lives on this stack: the handle forgets it however the call ends.
    struct Unhook {
        vand_t* h;
        ~Unhook() { vand_set_trace(h, nullptr, nullptr); }
    };
    int result;
    {
        Unhook unhook{h};
        result = call();
    }
    if (display.shown.address >= 0) std::fputc('\n', stderr);
    return result;
}

// SPDX-License-Identifier: MIT
// The exported setdebug: the trace log switched on and off, and its filters.
#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

namespace {
// Starts or stops the monitor thread only when the trace flag changes between zero and non-zero,
// but stores the three filters on every call.
const int kNormalPriority = 0;
}  // namespace

int32_t SetDebug(int32_t trace, int32_t info, int32_t data, int32_t errors) {
    int32_t wasOn = LinkSettings.traceOn.load();
    if (wasOn == 0 && trace != 0) {
        if (!g_Monitor.Init(kNormalPriority)) {
            WarnFailed("Unable to init monitor Thread");
        } else if (!g_Monitor.Activate()) {
            WarnFailed("Unable to activate monitor Thread");
        }
        // Set even when the thread failed to start: lines then queue up to the fixed bound, and a
        // later call with trace zero still reaches Finish.
        LinkSettings.traceOn.store(1);
    } else if (wasOn != 0 && trace == 0) {
        if (!g_Monitor.Finish()) WarnFailed("Unable to finish monitor Thread");
        LinkSettings.traceOn.store(0);
    }
    LinkSettings.traceInfo.store(info != 0 ? 1 : 0);
    LinkSettings.traceData.store(data != 0 ? 1 : 0);
    LinkSettings.traceErrors.store(errors != 0 ? 1 : 0);
    return 0;
}

// SPDX-License-Identifier: MIT
// The shared trace log, switched from the context API.
#include "vand.h"
#include "interface/default_link.h"
#include "trace/monitor_thread.h"

extern "C" int vand_log_settings(int trace, int info, int data, int errors) {
    try {
        // The log writer is the process's one; its start and stop are kept
        // apart from a classic call doing the same.
        plat::LockGuard hold(DefaultLinkLock());
        return SetDebug(trace, info, data, errors);
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

// SPDX-License-Identifier: MIT
// The Windows backend's view of the opaque handles of platform.h, for the
// backend files that need the system handle behind them.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace plat {

struct Event {
    HANDLE handle;
    bool manualReset;
};

struct Thread {
    HANDLE handle = nullptr;
    ThreadProc proc = nullptr;
    void* arg = nullptr;
    // The handle and the starting thread each hold one reference.
    std::atomic<int> refs{2};
};

}  // namespace plat

// SPDX-License-Identifier: MIT
// The Windows backend's view of the opaque handles of platform.h, for the
// backend files that need the system handle behind them.
#pragma once

#include <windows.h>

namespace plat {

struct Event {
    HANDLE handle;
    bool manualReset;
};

struct Thread {
    HANDLE handle;
};

}  // namespace plat

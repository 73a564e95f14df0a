// SPDX-License-Identifier: MIT
// The handler that the library's unload runs, on every platform.
#include <atomic>

#include "platform/platform.h"

namespace plat {

namespace {
std::atomic<UnloadHandler> g_unloadHandler{nullptr};
}  // namespace

void setUnloadHandler(UnloadHandler handler) { g_unloadHandler.store(handler); }

void runUnloadHandler(bool processExit) {
    // Taken once: a second unload notification finds nothing to run.
    UnloadHandler handler = g_unloadHandler.exchange(nullptr);
    if (handler != nullptr) handler(processExit);
}

}  // namespace plat

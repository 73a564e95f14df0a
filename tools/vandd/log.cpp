// SPDX-License-Identifier: MIT
#include "log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "clock.h"

namespace vandd {
namespace {
// Writes each event to stderr as one stamped line: g_lock keeps a line's print and flush together,
// while g_quiet is atomic and read before the lock, so a silenced Log() does not wait.
std::mutex g_lock;
std::atomic<bool> g_quiet{false};
}  // namespace

void SetLogQuiet(bool quiet) { g_quiet.store(quiet); }

void Log(const std::string& line) {
    if (g_quiet.load()) return;
    const std::string stamp = Rfc3339(NowMs());
    std::lock_guard<std::mutex> hold(g_lock);
    std::fprintf(stderr, "%s %s\n", stamp.c_str(), line.c_str());
    std::fflush(stderr);
}

}  // namespace vandd

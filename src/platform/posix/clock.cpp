// SPDX-License-Identifier: MIT
// Clocks of the POSIX backend. Elapsed time always comes from the monotonic
// clock: clock() counts processor time here, and the calendar may jump.
#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace plat {

uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t calendarSeconds() { return static_cast<int64_t>(time(nullptr)); }

LocalTime localTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm parts{};
    localtime_r(&seconds, &parts);
    return LocalTime{parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
}

void sleepMs(unsigned ms) {
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // A signal may cut the sleep short; the rest is slept again.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace plat

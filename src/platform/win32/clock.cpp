// SPDX-License-Identifier: MIT
// Clocks of the Windows backend.
#include <windows.h>

#include <ctime>

#include "platform/platform.h"

namespace plat {

// Counts from system start, so setting the clock does not disturb measured waits; it moves in
// steps of commonly 10 to 16 ms.
uint64_t monotonicMs() { return static_cast<uint64_t>(GetTickCount64()); }

int64_t calendarSeconds() { return static_cast<int64_t>(time(nullptr)); }

LocalTime localTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LocalTime{st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

void sleepMs(unsigned ms) { Sleep(ms); }

}  // namespace plat

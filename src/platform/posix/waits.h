// SPDX-License-Identifier: MIT
// Waiting helpers shared by the POSIX backend's files.
#pragma once

#include <time.h>

#include <cstdint>

namespace plat {

// poll() on one descriptor for input until timeoutMs has passed, resumed
// across signals. Returns poll's result (1, 0 on time-out, -1 on failure);
// *revents receives the events seen. end receives the deadline used.
int pollInput(int fd, unsigned timeoutMs, short* revents, uint64_t* end);

// The CLOCK_MONOTONIC time timeoutMs from now, for the condition waits.
timespec deadlineAfter(unsigned timeoutMs);

}  // namespace plat

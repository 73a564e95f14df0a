// SPDX-License-Identifier: MIT
#include "platform/posix/waits.h"

#include <poll.h>

#include <cerrno>

#include "platform/platform.h"

namespace plat {

// The deadline is fixed once, before the loop, so a pass repeated after a signal polls only for
// the time left; once it has passed, poll gets 0 and merely looks.
int pollInput(int fd, unsigned timeoutMs, short* revents, uint64_t* end) {
    const uint64_t deadline = monotonicMs() + timeoutMs;
    if (end != nullptr) *end = deadline;
    for (;;) {
        uint64_t now = monotonicMs();
        int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        struct pollfd pfd = {fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (revents != nullptr) *revents = pfd.revents;
        return r;
    }
}

timespec deadlineAfter(unsigned timeoutMs) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
    // Timed waits need tv_nsec below one second: 1500 ms from 10.7 s gives 11 s and 1200000000 ns,
    // carried to 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace plat

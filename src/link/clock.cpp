// SPDX-License-Identifier: MIT
#include "link/clock.h"

#include "platform/platform.h"

namespace {

class PlatformClock : public Clock {
public:
    uint64_t nowMs() override { return plat::monotonicMs(); }
    int64_t nowSeconds() override { return plat::calendarSeconds(); }
    void sleepMs(unsigned ms) override { plat::sleepMs(ms); }
};

}  // namespace

Clock& SystemClock() {
    // Built on the first call and shared by all callers; it holds no state, so one instance can
    // serve every link.
    static PlatformClock clock;
    return clock;
}

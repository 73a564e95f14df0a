// SPDX-License-Identifier: MIT
// A clock that moves only when an exchange sleeps on it or on a scripted
// link, so time-outs cost no real time in tests.
#pragma once

#include <cstdint>

#include "link/clock.h"

class FakeClock : public Clock {
public:
    uint64_t nowMs() override { return ms; }
    int64_t nowSeconds() override { return static_cast<int64_t>(ms / 1000); }
    void sleepMs(unsigned d) override { ms += d; }
    uint64_t ms = 1000000;
};

// SPDX-License-Identifier: MIT
// Time as the exchanges see it, so tests can drive time-outs without waiting.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowMs() = 0;        // monotonic milliseconds
    virtual int64_t nowSeconds() = 0;    // calendar seconds
    virtual void sleepMs(unsigned ms) = 0;
};

// The system clocks of the platform layer.
Clock& SystemClock();

// One deadline on a clock: start, expired, remaining.
class Deadline {
public:
    Deadline(Clock& clock, uint64_t startMs, uint64_t durationMs)
        : clock_(clock), end_(startMs + durationMs) {}
    bool expired() const { return clock_.nowMs() >= end_; }
    unsigned remainingMs() const {
        uint64_t now = clock_.nowMs();
        return now >= end_ ? 0u : static_cast<unsigned>(end_ - now);
    }

private:
    Clock& clock_;
    uint64_t end_;
};

// SPDX-License-Identifier: MIT
// The verdicts of the reply checks and what an exchange does with each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"

// The numbers are those the trace shows ("Valor nRes: %d").
enum class Verdict : int {
    Incomplete = 0,        // no whole frame in the datagram
    Echo = 1,              // the request itself
    OtherDestination = 2,  // addressed to another station
    OtherRequest = 3,      // answers another request
    BadChecksum = 4,
    Nack = 5,              // the scale refused the request
    Valid = 6,
    OtherOrigin = 8,       // sent by another scale
};

struct VerdictRule {
    Verdict verdict;
    enum Action { kListen, kRepeat, kAccept } action;
    // The exchange counter the verdict adds to; null counts it among the
    // exchange's other verdicts.
    uint32_t CommandContext::*counter;
    // Count at which the exchange ends with result; 0 never ends it.
    uint32_t limit;
    int32_t result;
};

struct VerdictOutcome {
    bool done;     // the exchange ends with result
    bool repeat;   // the request is sent again
    int32_t result;
};

// Acts on verdict by the first rule of rules that names it, else by
// otherwise; others counts the verdicts that have no counter of their own.
VerdictOutcome ApplyVerdict(const VerdictRule* rules, size_t count, const VerdictRule& otherwise,
                            Verdict verdict, CommandContext& cx, uint32_t* others);

// Whole seconds of a time-out counted in seconds; a negative one is none.
inline int64_t TimeOutSeconds(const LinkParams& p) { return p.timeoutMs < 0 ? 0 : p.timeoutMs / 1000; }

// The longest silence a Direct exchange sits through before a time-out: in
// whole seconds one second more than those allowed (the count must exceed
// them), in milliseconds the time-out itself.
inline uint64_t SilenceMs(const LinkParams& p) {
    if (p.millisecondTimeouts) return p.timeoutMs < 0 ? 0u : static_cast<uint64_t>(p.timeoutMs);
    return static_cast<uint64_t>(TimeOutSeconds(p) + 1) * 1000u;
}

// The longest an exchange may last however busy the line: the time of
// timeouts silences, and one more as a margin for a reply under way.
inline uint64_t ExchangeBoundMs(const LinkParams& p, int64_t timeouts) {
    if (timeouts < 1) timeouts = 1;
    return static_cast<uint64_t>(timeouts + 1) * SilenceMs(p);
}

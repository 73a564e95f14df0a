// SPDX-License-Identifier: MIT
// Faults of the simulated gateway box on the requests of the next call.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "vandsim/gateway_box.h"

// Faults on the box's next requests, counted from the next one (1).
struct BoxSpoil {
    uint32_t first, last;
    vandsim::FaultKind kind;
    uint32_t value;  // 0: the kind's default
};
inline void SpoilNext(vandsim::GatewayBox& box, const std::vector<BoxSpoil>& spoils) {
    // The ACK that ends a read reaches the box after the call returned: the
    // count is taken once nothing more comes in.
    uint32_t done = box.counters().requests;
    for (int i = 0; i < 50; ++i) {
        usleep(20000);
        const uint32_t now = box.counters().requests;
        if (now == done) break;
        done = now;
    }
    for (const BoxSpoil& s : spoils) {
        vandsim::FaultRule rule;
        rule.kind = s.kind;
        rule.value = s.value != 0 ? s.value : vandsim::defaultFaultValue(s.kind);
        rule.trigger = vandsim::FaultRule::Trigger::Range;
        rule.first = done + s.first;
        rule.last = done + s.last;
        box.addFault(rule);
    }
}
// Every request of a call.
constexpr uint32_t kEveryRequest = 1000;

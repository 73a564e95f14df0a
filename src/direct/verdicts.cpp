// SPDX-License-Identifier: MIT
#include "direct/verdicts.h"

// Turns a verdict into one of three outcomes: end the exchange, keep listening, or send the
// request again until the rule's limit is reached.
VerdictOutcome ApplyVerdict(const VerdictRule* rules, size_t count, const VerdictRule& otherwise,
                            Verdict verdict, CommandContext& cx, uint32_t* others) {
    const VerdictRule* rule = &otherwise;
    for (size_t i = 0; i < count; ++i) {
        if (rules[i].verdict == verdict) {
            rule = &rules[i];
            break;
        }
    }
    if (rule->action == VerdictRule::kAccept) return {true, false, rule->result};
    if (rule->action == VerdictRule::kListen) return {false, false, 0};
    uint32_t* counter = rule->counter != nullptr ? &(cx.*(rule->counter)) : others;
    // With a limit of 3 the first two verdicts repeat and the third ends.
    if (counter != nullptr && rule->limit != 0 && ++*counter >= rule->limit) return {true, false, rule->result};
    return {false, true, 0};
}

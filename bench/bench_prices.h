// SPDX-License-Identifier: MIT
// The price file the service benchmarks send: LINES PLUs of scale 01, each
// round at other prices, so that every round changes every record.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline std::string PluText(unsigned lines, unsigned round) {
    std::string text;
    for (unsigned i = 1; i <= lines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "S 01 %06u 0 0 BENCH ITEM %-13u %06u 01 00000205 1 0 0 0\r\n", 1000 + i, i,
                      (100 + i + round) % 999999);
        text += line;
    }
    return text;
}

}  // namespace bench

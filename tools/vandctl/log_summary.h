// SPDX-License-Identifier: MIT
// vandctl log --summary: per scale, the exchanges, the failures by code, the
// retries and time-outs and the slowest replies. It keeps counts and a few
// replies only, so a log of any size is summed up in little memory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json_output.h"
#include "trace_log.h"

class LogSummary {
public:
    void add(const tracelog::Exchange& e);
    std::string text() const;
    // One object per scale, in the order of their numbers.
    std::vector<Json> json() const;

    static constexpr size_t kSlowest = 5;
    static constexpr size_t kMaxScales = 1024;  // more are counted under -2, "other"

private:
    struct Slow {
        int64_t delayMs = 0;
        int64_t timeMs = 0;
        std::string description;
        std::string request;
    };
    struct Scale {
        uint64_t exchanges = 0, failed = 0, incomplete = 0, requests = 0, sends = 0;
        uint64_t retries = 0, timeouts = 0, nacks = 0, badChecksums = 0;
        std::map<int, uint64_t> failures;  // by code
        std::vector<Slow> slowest;         // longest delay first
        int64_t firstMs = -1, lastMs = -1;
    };
    std::map<int, Scale> scales_;
};

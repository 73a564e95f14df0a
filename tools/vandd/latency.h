// SPDX-License-Identifier: MIT
// The exchange times, as a histogram of fixed buckets for /metrics.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vandd {

class Latency {
public:
    Latency();
    void add(double ms);
    void read(std::vector<double>& bounds, std::vector<uint64_t>& cumulative, double& sum, uint64_t& count) const;

private:
    mutable std::mutex lock_;
    std::vector<double> bounds_;
    std::vector<uint64_t> counts_;   // per bucket, then +Inf
    double sum_ = 0;
    uint64_t count_ = 0;
};

}  // namespace vandd

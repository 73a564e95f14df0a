// SPDX-License-Identifier: MIT
#include "latency.h"

namespace vandd {

// Counts times in milliseconds into twelve bounded buckets and one for anything above 5000, all
// under lock_. add() files 5 ms under bound 5 and 7 ms under 10, while read() returns running
// totals. bounds_ must stay declared before counts_, which takes its size from it.
Latency::Latency() : bounds_{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000}, counts_(bounds_.size() + 1, 0) {}

void Latency::add(double ms) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t i = 0;
    while (i < bounds_.size() && ms > bounds_[i]) ++i;
    ++counts_[i];
    sum_ += ms;
    ++count_;
}

void Latency::read(std::vector<double>& bounds, std::vector<uint64_t>& cumulative, double& sum, uint64_t& count) const {
    std::lock_guard<std::mutex> hold(lock_);
    bounds = bounds_;
    cumulative.clear();
    uint64_t running = 0;
    for (uint64_t c : counts_) cumulative.push_back(running += c);
    sum = sum_;
    count = count_;
}

}  // namespace vandd

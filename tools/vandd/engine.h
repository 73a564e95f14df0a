// SPDX-License-Identifier: MIT
// The workers of every link and what they share: a job's targets go to the
// workers of their scales, links in parallel, the scales of one link one
// after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "config.h"
#include "scale_worker.h"
#include "store.h"

namespace vandd {

class Engine {
public:
    Engine(const Config& config, Store& store, std::string password);
    ~Engine();
    // Called on a worker's thread when one of a job's targets ends.
    void onTargetEnded(std::function<void(int64_t)> fn) { env_.targetEnded = std::move(fn); }
    void start();
    // Parks what runs (the line in flight ends and is recorded first).
    void stop();

    void schedule(const JobRow& job, const std::vector<TargetRow>& targets);
    void cancel(int64_t job);
    bool cancelled(int64_t job);

    ScaleLive live(const std::string& scale);
    int pending(const std::string& scale);
    // fn on the scale's worker with its handle; false when it cannot run.
    bool exchange(const std::string& scale, const std::function<void(vand_t*)>& fn);
    const Latency& latency() const { return env_.latency; }

private:
    ScaleWorker* workerOf(const std::string& scale);

    const Config& config_;
    WorkerEnv env_;
    std::map<std::string, std::unique_ptr<ScaleWorker>> workers_;   // by link key
    std::map<std::string, ScaleWorker*> byScale_;
    std::mutex cancelLock_;
    std::set<int64_t> cancelled_;
    bool started_ = false;
};

}  // namespace vandd

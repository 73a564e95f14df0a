// SPDX-License-Identifier: MIT
// The worker of one link (a UDP address, a serial line, a gateway box): one
// thread, one handle, the link's scales one after the other. It sleeps on a
// condition variable until the next thing falls due: a target ready (its
// start time, its next try), a deadline, a status probe, or a front end's
// request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "latency.h"
#include "store.h"
#include "vand.h"

namespace vandd {

struct Task {
    int64_t job = 0;
    std::string scale;
    int64_t start = 0, deadline = 0, nextTry = 0;
    int attempts = 0;
};

struct ScaleLive {
    std::string state = "unknown";
    int64_t since = 0, lastContact = 0;
    int lastCode = 0;
};

// What the workers share.
struct WorkerEnv {
    const Config* config = nullptr;
    Store* store = nullptr;
    std::string password;
    Latency latency;
    std::function<bool(int64_t)> cancelled;
    std::function<void(int64_t)> targetEnded;
};

class ScaleWorker {
public:
    ScaleWorker(const LinkUrl& url, WorkerEnv& env);
    ~ScaleWorker();
    void addScale(const ScaleConfig* scale, const ScaleRow& known);
    void start();
    void stop();

    void add(const Task& task);
    // Looks at the tasks again (a job cancelled).
    void wake();
    // Runs fn on the worker's thread with its handle, between two lines of
    // whatever runs; false when the service stops first.
    bool exchange(const std::function<void(vand_t*)>& fn);
    ScaleLive live(const std::string& scale);
    int pending(const std::string& scale);

private:
    struct Scale {
        const ScaleConfig* config;
        ScaleLive live;
        int64_t nextProbe = 0;
    };
    void loop();
    void runImmediate(std::unique_lock<std::mutex>& hold);
    void runTask(Task task);
    void probe(Scale& scale);
    void exchanged(const std::string& scale, int code, double ms);
    vand_t* handle(int* code);
    void finish(const Task& task, TargetRow& target, const std::string& state);

    LinkUrl url_;
    WorkerEnv& env_;
    vand_t* handle_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, Scale> scales_;
    std::vector<Task> tasks_;
    std::vector<std::function<void()>> immediate_;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vandd

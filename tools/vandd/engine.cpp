// SPDX-License-Identifier: MIT
#include "engine.h"

namespace vandd {

// Gives every link one worker and routes each call about a scale to the worker of its link. The
// constructor fills both maps, workers_ owning the workers and byScale_ pointing into them;
// neither changes afterwards, so lookups take no lock. The set of cancelled jobs does need one,
// because the workers are handed a callback that reads it.
Engine::Engine(const Config& config, Store& store, std::string password) : config_(config) {
    env_.config = &config_;
    env_.store = &store;
    env_.password = std::move(password);
    env_.cancelled = [this](int64_t job) { return cancelled(job); };
    std::map<std::string, ScaleRow> known;
    for (const ScaleRow& r : store.scales()) known[r.name] = r;
    for (const ScaleConfig& s : config_.scales) {
        // Scales with the same link key share a worker: a new key yields an empty pointer, so the
        // first scale of a link builds it.
        std::unique_ptr<ScaleWorker>& w = workers_[s.url.key()];
        if (!w) w = std::make_unique<ScaleWorker>(s.url, env_);
        ScaleRow row;
        row.name = s.name;
        if (known.count(s.name) != 0) row = known[s.name];
        // What was known before this start is not known now.
        row.state = "unknown";
        w->addScale(&s, row);
        byScale_[s.name] = w.get();
    }
}

Engine::~Engine() { stop(); }

void Engine::start() {
    // stop() does not clear started_, so an engine once stopped stays stopped.
    if (started_) return;
    started_ = true;
    for (auto& [key, w] : workers_) w->start();
}

void Engine::stop() {
    for (auto& [key, w] : workers_) w->stop();
}

ScaleWorker* Engine::workerOf(const std::string& scale) {
    const auto it = byScale_.find(scale);
    return it != byScale_.end() ? it->second : nullptr;
}

void Engine::schedule(const JobRow& job, const std::vector<TargetRow>& targets) {
    for (const TargetRow& t : targets) {
        ScaleWorker* w = workerOf(t.scale);
        // A target whose scale is not in the configuration gets no task.
        if (w == nullptr) continue;
        Task task;
        task.job = job.id;
        task.scale = t.scale;
        task.start = job.start;
        task.deadline = job.deadline;
        task.nextTry = t.nextTry.value_or(0);
        task.attempts = t.attempts;
        w->add(task);
    }
}

void Engine::cancel(int64_t job) {
    {
        std::lock_guard<std::mutex> hold(cancelLock_);
        cancelled_.insert(job);
    }
    // The id is in the set before the wake, so a woken worker that asks finds it.
    for (auto& [key, w] : workers_) w->wake();
}

bool Engine::cancelled(int64_t job) {
    std::lock_guard<std::mutex> hold(cancelLock_);
    return cancelled_.count(job) != 0;
}

ScaleLive Engine::live(const std::string& scale) {
    ScaleWorker* w = workerOf(scale);
    return w != nullptr ? w->live(scale) : ScaleLive{};
}

int Engine::pending(const std::string& scale) {
    ScaleWorker* w = workerOf(scale);
    return w != nullptr ? w->pending(scale) : 0;
}

bool Engine::exchange(const std::string& scale, const std::function<void(vand_t*)>& fn) {
    ScaleWorker* w = workerOf(scale);
    return w != nullptr && w->exchange(fn);
}

}  // namespace vandd

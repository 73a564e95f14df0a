// SPDX-License-Identifier: MIT
#include "scale_worker.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include "clock.h"
#include "log.h"
#include "run_target.h"

namespace vandd {
namespace {

// Drives all traffic of one link from a single thread, which alone opens, uses and, until it is
// joined, closes the link's handle. Other threads only leave work under lock_, as tasks or
// immediate requests, and notify changed_. The loop serves requests first, then ended tasks, then
// the ready task with the lowest job number, then one due probe, and otherwise sleeps. A task
// stays in tasks_ across its tries until finish stores a terminal state for it. lock_ is not
// recursive and is let go around link and store work, so what was read under it must be looked up
// again afterwards.
bool Terminal(const std::string& state) {
    return state == "done" || state == "failed" || state == "expired" || state == "cancelled";
}

}  // namespace

ScaleWorker::ScaleWorker(const LinkUrl& url, WorkerEnv& env) : url_(url), env_(env) {}

// The thread is joined before the handle is closed, since it may still be in an exchange on it.
ScaleWorker::~ScaleWorker() {
    stop();
    vand_close(handle_);
}

// A time missing from the stored row is kept as 0, and goes back to null when a row is written.
// nextProbe starts at 0, so the scale is due for a probe on the first pass that has no ready task.
void ScaleWorker::addScale(const ScaleConfig* scale, const ScaleRow& known) {
    Scale s{scale, {}, 0};
    s.live.state = known.state;
    s.live.since = known.since.value_or(0);
    s.live.lastContact = known.lastContact.value_or(0);
    s.live.lastCode = known.lastCode;
    std::lock_guard<std::mutex> hold(lock_);
    scales_[scale->name] = s;
}

void ScaleWorker::start() { thread_ = std::thread([this] { loop(); }); }

// Can be called again, as the destructor does: the second call finds no joinable thread.
void ScaleWorker::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        // stop_ is read under lock_ by the loop; this atomic twin lets a running target see the
        // stop between lines without taking the lock.
        stopping_.store(true);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ScaleWorker::add(const Task& task) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        tasks_.push_back(task);
    }
    changed_.notify_all();
}

void ScaleWorker::wake() { changed_.notify_all(); }

// Blocks the caller until the worker has run fn. It must not be called on the worker's own thread,
// which would then wait for itself. The result is also false when the link cannot be opened, in
// which case fn is not run.
bool ScaleWorker::exchange(const std::function<void(vand_t*)>& fn) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Tested under the same lock as the push: a request that gets in before the stop is still
        // answered by the loop's last runImmediate, and a later one is turned away here rather
        // than left waiting.
        if (stop_) return false;
        immediate_.push_back([this, fn, done] {
            int code = VAND_OK;
            vand_t* h = handle(&code);
            if (h != nullptr) fn(h);
            done->set_value(h != nullptr);
        });
    }
    changed_.notify_all();
    return result.get();
}

// Returns a copy taken under the lock. A name that was not added makes at() throw.
ScaleLive ScaleWorker::live(const std::string& scale) {
    std::lock_guard<std::mutex> hold(lock_);
    return scales_.at(scale).live;
}

// The running task counts too, as it stays in tasks_ until it ends.
int ScaleWorker::pending(const std::string& scale) {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.scale == scale; }));
}

// Opens the link on first use and again after exchanged has dropped a lost one. On failure it
// returns null and sets *code; on success *code is left as the caller set it.
vand_t* ScaleWorker::handle(int* code) {
    if (handle_ != nullptr) return handle_;
    vand_error err{};
    if (url_.kind == LinkUrl::Kind::Udp)
        handle_ = vand_open_udp(url_.host.c_str(), url_.port, &err);
    else if (url_.kind == LinkUrl::Kind::Serial)
        handle_ = vand_open_serial(url_.device.c_str(), url_.baud, url_.framing.c_str(), &err);
    else
        handle_ = vand_open_gateway(url_.device.c_str(), url_.baud, url_.framing.c_str(), &err);
    if (handle_ == nullptr) {
        *code = err.code;
        return nullptr;
    }
    (void)vand_set_timeouts(handle_, env_.config->timeoutMs, env_.config->retries);
    (void)vand_set_text_encoding(handle_, VAND_TEXT_UTF8);
    return handle_;
}

// Called on this thread only; the state is shown to others under the lock.
void ScaleWorker::exchanged(const std::string& name, int code, double ms) {
    env_.latency.add(ms);
    const int64_t now = NowMs();
    const bool failed = IsLinkFailure(code);
    if (code == VAND_E_LINK_LOST) {
        // The device went away: open it afresh next time.
        vand_close(handle_);
        handle_ = nullptr;
    }
    // Filled under the lock and written after it, because setScale waits for a commit and would
    // hold up every caller of live or add.
    ScaleRow row;
    bool changed = false, back = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        Scale& s = scales_.at(name);
        const std::string state = failed ? "offline" : "online";
        changed = state != s.live.state;
        // The first answer after "unknown" counts as coming back too, not only one after
        // "offline".
        back = changed && state == "online";
        if (changed) s.live.since = now;
        s.live.state = state;
        s.live.lastCode = code;
        if (!failed) s.live.lastContact = now;
        // Any exchange puts the probe off, so a scale busy with lines is not probed as well. With
        // an interval of 60 s, an exchange at second 100 moves the probe to second 160.
        s.nextProbe = now + env_.config->probeIntervalS * 1000LL;
        // A scale that answers again gets its waiting targets at once.
        if (back)
            for (Task& t : tasks_)
                if (t.scale == name) t.nextTry = std::min(t.nextTry, now);
        row = ScaleRow{name, s.live.state, s.live.since, s.live.lastContact, code};
        if (row.lastContact == 0) row.lastContact.reset();
    }
    if (changed) {
        Log("scale " + name + " " + row.state + (failed ? std::string(": ") + vand_strerror(code) : ""));
        env_.store->setScale(row);
    }
}

// Called without lock_, since exchanged and live both take it. When the link cannot be opened, the
// open's code is reported in place of a read's.
void ScaleWorker::probe(Scale& scale) {
    int code = VAND_OK;
    const auto t0 = std::chrono::steady_clock::now();
    vand_t* h = handle(&code);
    if (h != nullptr) {
        char buf[256];
        size_t needed = 0;
        code = vand_read(h, "relr", scale.config->mode, scale.config->number, 0, 0, 0, buf, sizeof buf, &needed);
    }
    exchanged(scale.config->name, code,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    // The contact time is kept on the probe's schedule, not each exchange's.
    const ScaleLive l = live(scale.config->name);
    ScaleRow row{scale.config->name, l.state, l.since, l.lastContact, l.lastCode};
    if (l.since == 0) row.since.reset();
    if (l.lastContact == 0) row.lastContact.reset();
    env_.store->setScale(row);
}

// Takes the lock held and gives it back held, but releases it around each call, so tasks_ and
// stop_ may have changed on return. Each request is moved out of the queue before it runs, and
// requests added meanwhile are served in the same round.
void ScaleWorker::runImmediate(std::unique_lock<std::mutex>& hold) {
    while (!immediate_.empty()) {
        std::function<void()> f = std::move(immediate_.front());
        immediate_.erase(immediate_.begin());
        hold.unlock();
        f();
        hold.lock();
    }
}

// Stores and logs the new state; a terminal one also removes the task and reports the job. Call it
// without lock_. The task must be a copy, not an element of tasks_, because the erase below shifts
// the elements and task.job is read after it. For "waiting", target.nextTry must be set.
void ScaleWorker::finish(const Task& task, TargetRow& target, const std::string& state) {
    target.state = state;
    if (state != "waiting") target.nextTry.reset();
    env_.store->updateTarget(target);
    std::string line = "job " + std::to_string(task.job) + " scale " + task.scale + " " + state;
    if (state == "waiting") line += " until " + Rfc3339(*target.nextTry);
    if (target.code != VAND_OK || !target.message.empty()) line += ": " + target.message;
    line += " (" + std::to_string(target.linesSent) + " lines stored)";
    Log(line);
    if (Terminal(state)) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                                        [&](const Task& t) { return t.job == task.job && t.scale == task.scale; }),
                         tasks_.end());
        }
        // Comes after updateTarget has returned, so the callback finds the final state already
        // committed.
        if (env_.targetEnded) env_.targetEnded(task.job);
    }
}

void ScaleWorker::runTask(Task task) {
    std::optional<JobRow> job = env_.store->job(task.job);
    TargetRow target;
    for (const TargetRow& t : env_.store->targets(task.job))
        if (t.scale == task.scale) target = t;
    // The job or its target row is gone from the store: the task is dropped, with no state to
    // write and no targetEnded call.
    if (!job || target.scale.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                                    [&](const Task& t) { return t.job == task.job && t.scale == task.scale; }),
                     tasks_.end());
        return;
    }
    const ScaleConfig* scale = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        scale = scales_.at(task.scale).config;
    }
    target.state = "running";
    env_.store->updateTarget(target);
    RunResult r;
    int code = VAND_OK;
    vand_t* h = handle(&code);
    if (h == nullptr) {
        // A refused connection is worth another try just as a link failure is; any other reason
        // for not opening ends the target.
        r.kind = IsLinkFailure(code) || code == VAND_E_CONNECT ? RunResult::Kind::Retry : RunResult::Kind::Failed;
        r.code = code;
        r.message = vand_strerror(code);
        exchanged(task.scale, code, 0);
    } else {
        RunContext c;
        c.handle = h;
        c.scale = scale;
        c.store = env_.store;
        c.job = &*job;
        c.target = &target;
        c.password = &env_.password;
        c.config = env_.config;
        c.stopping = [&] { return stopping_.load() || env_.cancelled(task.job); };
        c.exchanged = [&](int exCode, double ms) { exchanged(task.scale, exCode, ms); };
        // RunTarget calls this on the worker's thread with lock_ free, so a front end's request
        // can use the handle between two lines of a long write.
        c.between = [&] {
            std::unique_lock<std::mutex> hold(lock_);
            runImmediate(hold);
        };
        // An exception that left the thread's function would end the whole process; here it fails
        // just this target.
        try {
            r = RunTarget(c);
        } catch (const std::exception& e) {
            r.kind = RunResult::Kind::Failed;
            r.code = VAND_E_INTERNAL;
            r.message = e.what();
        }
    }
    target.code = r.code;
    target.message = r.message;
    const int64_t now = NowMs();
    switch (r.kind) {
        case RunResult::Kind::Done: finish(task, target, "done"); break;
        case RunResult::Kind::Failed: finish(task, target, "failed"); break;
        case RunResult::Kind::Stopped:
            // Stopped has two causes. A cancelled job ends for good, even when the service is
            // stopping as well.
            if (env_.cancelled(task.job)) {
                finish(task, target, "cancelled");
            } else {
                // Parked: the next start resumes it from its last stored line.
                target.state = "queued";
                env_.store->updateTarget(target);
                Log("job " + std::to_string(task.job) + " scale " + task.scale + " parked (" +
                    std::to_string(target.linesSent) + " lines stored)");
            }
            break;
        case RunResult::Kind::Retry: {
            const int shift = std::min(task.attempts, 20);
            // The wait doubles with each failed try up to retryMaxS. With a minimum of 5 s and a
            // maximum of 300 s, attempts 0, 1, 2 and 3 give 5, 10, 20 and 40 s, and attempt 6
            // gives 300 rather than 320. The cap of 20 on the shift keeps the 64-bit value from
            // overflowing.
            const int64_t wait = std::min<int64_t>(int64_t{env_.config->retryMinS} << shift, env_.config->retryMaxS) * 1000;
            target.attempts = task.attempts + 1;
            target.nextTry = now + wait;
            // A try that would fall on or after the deadline is not waited for: the target expires
            // now, keeping the last failure's code and message.
            if (*target.nextTry >= task.deadline) {
                finish(task, target, "expired");
                break;
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                // task is a copy, so the new try time has to be written to the element the loop
                // looks at.
                for (Task& t : tasks_)
                    if (t.job == task.job && t.scale == task.scale) {
                        t.attempts = target.attempts;
                        t.nextTry = *target.nextTry;
                    }
            }
            finish(task, target, "waiting");
            break;
        }
    }
}

void ScaleWorker::loop() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        runImmediate(hold);
        // runImmediate let go of the lock, so a stop may have come in meanwhile.
        if (stop_) break;
        const int64_t now = NowMs();
        // With nothing nearer the thread still looks again after an hour; each waiting task and
        // probe below can only shorten that.
        int64_t wake = now + 3600 * 1000;
        const Task* pick = nullptr;
        std::vector<std::pair<Task, std::string>> ended;
        for (const Task& t : tasks_) {
            // Cancelling is tested before the deadline, so a job that is both ends as "cancelled".
            if (env_.cancelled(t.job)) {
                ended.emplace_back(t, "cancelled");
            } else if (now >= t.deadline) {
                ended.emplace_back(t, "expired");
            } else if (std::max(t.start, t.nextTry) <= now) {
                if (pick == nullptr || t.job < pick->job) pick = &t;
            } else {
                wake = std::min(wake, std::min(std::max(t.start, t.nextTry), t.deadline));
            }
        }
        // Ended tasks go first and the pass starts over, because finish changes tasks_ and pick
        // may then point at a moved element.
        if (!ended.empty()) {
            hold.unlock();
            for (auto& [task, state] : ended) {
                for (TargetRow target : env_.store->targets(task.job))
                    if (target.scale == task.scale) {
                        if (state == "expired") target.message = "the deadline passed";
                        finish(task, target, state);
                    }
            }
            hold.lock();
            continue;
        }
        if (pick != nullptr) {
            // Copied before the unlock: add may reallocate tasks_ while the task runs.
            const Task task = *pick;
            hold.unlock();
            runTask(task);
            hold.lock();
            continue;
        }
        Scale* due = nullptr;
        for (auto& [name, s] : scales_) {
            if (s.nextProbe <= now) {
                due = &s;
                break;
            }
            wake = std::min(wake, s.nextProbe);
        }
        if (due != nullptr) {
            hold.unlock();
            // The reference outlives the unlock because a std::map does not move its elements when
            // others are added.
            probe(*due);
            hold.lock();
            continue;
        }
        // At least 1 ms. A notify ends the wait early and the pass is worked out afresh.
        changed_.wait_for(hold, std::chrono::milliseconds(std::max<int64_t>(1, wake - now)));
    }
    // A front end waiting on a read gets its answer rather than none.
    runImmediate(hold);
}

}  // namespace vandd

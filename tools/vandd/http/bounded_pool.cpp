// SPDX-License-Identifier: MIT
#include "bounded_pool.h"

namespace vandd::http {

BoundedPool::BoundedPool(size_t threads, size_t queued) : limit_(queued ? queued : 1) {
    if (threads == 0) threads = 1;
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BoundedPool::~BoundedPool() { shutdown(); }

void BoundedPool::enqueue(std::function<void()> fn) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The job owns an accepted socket: it runs, later, but is never dropped.
        room_.wait(lock, [this] { return jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
    }
    ready_.notify_one();
}

void BoundedPool::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutdown_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void BoundedPool::work() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
            // What was accepted is still served, so that its socket is closed.
            if (jobs_.empty()) return;
            fn = std::move(jobs_.front());
            jobs_.pop_front();
        }
        room_.notify_one();
        fn();
    }
}

}  // namespace vandd::http

// SPDX-License-Identifier: MIT
// The server's connections on a fixed set of threads with a bounded queue:
// when the queue is full the accepting thread waits, and further clients
// wait in the kernel's listen backlog instead of in memory.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vandd::http {

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(size_t threads, size_t queued);
    ~BoundedPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> jobs_;
    size_t limit_;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vandd::http

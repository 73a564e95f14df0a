// SPDX-License-Identifier: MIT
// Threads of the POSIX backend. A pthread cannot be created suspended, so the
// new thread waits at a start gate until threadResume() opens it; a thread
// whose handle is closed before it was resumed leaves without running.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include "platform/platform.h"
#include "platform/posix/waits.h"

namespace plat {

struct Thread {
    pthread_t id{};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed;
    ThreadProc proc = nullptr;
    void* arg = nullptr;
    bool started = false;
    bool cancelled = false;
    bool ended = false;
    bool joined = false;
    // The handle and the running thread each hold one reference.
    std::atomic<int> refs{2};
};

namespace {

void release(Thread* t) {
    if (t->refs.fetch_sub(1) == 1) {
        pthread_cond_destroy(&t->changed);
        pthread_mutex_destroy(&t->mutex);
        delete t;
    }
}

void* trampoline(void* p) {
    Thread* t = static_cast<Thread*>(p);
    pthread_mutex_lock(&t->mutex);
    while (!t->started && !t->cancelled) pthread_cond_wait(&t->changed, &t->mutex);
    bool run = t->started;
    pthread_mutex_unlock(&t->mutex);

    if (run) t->proc(t->arg);

    pthread_mutex_lock(&t->mutex);
    t->ended = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->mutex);
    release(t);
    return nullptr;
}

}  // namespace

Thread* threadCreateSuspended(ThreadProc proc, void* arg) {
    if (proc == nullptr) return nullptr;
    Thread* t = new (std::nothrow) Thread;
    if (t == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&t->changed, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        delete t;
        errno = rc;
        return nullptr;
    }
    t->proc = proc;
    t->arg = arg;

    // The library's thread takes none of the host application's signals: it
    // starts with every signal blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    rc = pthread_create(&t->id, nullptr, trampoline, t);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (rc != 0) {
        pthread_cond_destroy(&t->changed);
        delete t;
        errno = rc;
        return nullptr;
    }
    return t;
}

bool threadResume(Thread* t) {
    if (t == nullptr) {
        errno = EINVAL;
        return false;
    }
    pthread_mutex_lock(&t->mutex);
    bool ok = !t->cancelled;
    if (ok) t->started = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->mutex);
    if (!ok) errno = ESRCH;
    return ok;
}

bool threadSetNormalPriority(Thread* t) {
    // New threads already run at the normal (default) scheduling priority.
    if (t == nullptr) {
        errno = EINVAL;
        return false;
    }
    return true;
}

WaitResult threadJoin(Thread* t, unsigned timeoutMs) {
    if (t == nullptr) {
        errno = EINVAL;
        return WaitResult::Failed;
    }
    timespec deadline{};
    if (timeoutMs != kWaitForever) deadline = deadlineAfter(timeoutMs);
    pthread_mutex_lock(&t->mutex);
    int rc = 0;
    while (!t->ended && rc == 0) {
        rc = timeoutMs == kWaitForever ? pthread_cond_wait(&t->changed, &t->mutex)
                                       : pthread_cond_timedwait(&t->changed, &t->mutex, &deadline);
    }
    bool ended = t->ended;
    bool mustJoin = ended && !t->joined;
    if (mustJoin) t->joined = true;
    pthread_mutex_unlock(&t->mutex);
    if (mustJoin) pthread_join(t->id, nullptr);  // the thread is on its way out
    if (ended) return WaitResult::Signaled;
    return rc == ETIMEDOUT ? WaitResult::Timeout : WaitResult::Failed;
}

void threadClose(Thread* t) {
    if (t == nullptr) return;
    pthread_mutex_lock(&t->mutex);
    if (!t->started) {
        t->cancelled = true;
        pthread_cond_broadcast(&t->changed);
    }
    bool detach = !t->joined;
    t->joined = true;
    pthread_mutex_unlock(&t->mutex);
    if (detach) pthread_detach(t->id);
    release(t);
}

WaitResult threadEndForUnload(Thread* t, unsigned timeoutMs) {
    // No loader lock stands in the way here: an ordinary join.
    return threadJoin(t, timeoutMs);
}

}  // namespace plat

// SPDX-License-Identifier: MIT
// Locks and events of the POSIX backend.
//
// A lock is a recursive pthread mutex, so it behaves like the critical section
// of the Windows backend. Events follow the Windows model (manual or automatic
// reset, waits for one or the first of two). All events share one mutex; each
// waiter sleeps on a condition variable of its own that it hangs on every event
// it waits for, so a wait for two events costs nothing while it sleeps.
#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/platform.h"
#include "platform/posix/waits.h"

namespace plat {

// ---------------------------------------------------------------- Lock

static_assert(sizeof(pthread_mutex_t) <= 64, "Lock storage too small for a pthread mutex");
static_assert(alignof(pthread_mutex_t) <= 8, "Lock storage alignment too small for a pthread mutex");

namespace {
pthread_mutex_t* mutexIn(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }
}  // namespace

Lock::Lock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

Lock::~Lock() { pthread_mutex_destroy(mutexIn(storage_)); }

void Lock::enter() { pthread_mutex_lock(mutexIn(storage_)); }

void Lock::leave() { pthread_mutex_unlock(mutexIn(storage_)); }

bool Lock::tryEnter() { return pthread_mutex_trylock(mutexIn(storage_)) == 0; }

// ---------------------------------------------------------------- Event

namespace {

struct WaitLink {
    pthread_cond_t* wake;
    WaitLink* next;
};

// Never destroyed: events may be set from static destructors of any order.
pthread_mutex_t g_eventMutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

struct Event {
    bool manualReset;
    bool set;
    WaitLink* waiters;
};

namespace {

bool consume(Event* e) {
    if (!e->set) return false;
    if (!e->manualReset) e->set = false;
    return true;
}

void unlink(Event* e, WaitLink* link) {
    for (WaitLink** p = &e->waiters; *p != nullptr; p = &(*p)->next) {
        if (*p == link) {
            *p = link->next;
            return;
        }
    }
}

// Waits for the first of n events: returns its index, -1 on time-out, -2 on failure.
int waitAny(Event* const* events, int n, unsigned timeoutMs) {
    for (int i = 0; i < n; ++i) {
        if (events[i] == nullptr) return -2;
    }
    pthread_mutex_lock(&g_eventMutex);
    for (int i = 0; i < n; ++i) {
        if (consume(events[i])) {
            pthread_mutex_unlock(&g_eventMutex);
            return i;
        }
    }
    if (timeoutMs == 0) {
        pthread_mutex_unlock(&g_eventMutex);
        return -1;
    }

    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_t wake;
    if (pthread_cond_init(&wake, &attr) != 0) {
        pthread_condattr_destroy(&attr);
        pthread_mutex_unlock(&g_eventMutex);
        return -2;
    }
    pthread_condattr_destroy(&attr);

    WaitLink links[2];
    for (int i = 0; i < n; ++i) {
        links[i].wake = &wake;
        links[i].next = events[i]->waiters;
        events[i]->waiters = &links[i];
    }

    timespec deadline{};
    if (timeoutMs != kWaitForever) deadline = deadlineAfter(timeoutMs);

    int result = -1;
    for (;;) {
        int rc = timeoutMs == kWaitForever ? pthread_cond_wait(&wake, &g_eventMutex)
                                           : pthread_cond_timedwait(&wake, &g_eventMutex, &deadline);
        int hit = -1;
        for (int i = 0; i < n && hit < 0; ++i) {
            if (consume(events[i])) hit = i;
        }
        if (hit >= 0) {
            result = hit;
            break;
        }
        if (rc == ETIMEDOUT) {
            result = -1;
            break;
        }
        if (rc != 0) {
            result = -2;
            break;
        }
    }

    for (int i = 0; i < n; ++i) unlink(events[i], &links[i]);
    pthread_mutex_unlock(&g_eventMutex);
    pthread_cond_destroy(&wake);
    return result;
}

}  // namespace

Event* eventCreate(bool manualReset, bool initiallySet) {
    return new (std::nothrow) Event{manualReset, initiallySet, nullptr};
}

void eventClose(Event* e) {
    if (e == nullptr) return;
    pthread_mutex_lock(&g_eventMutex);
    bool idle = e->waiters == nullptr;
    pthread_mutex_unlock(&g_eventMutex);
    // An event with a sleeper on it is leaked rather than pulled from under it.
    if (idle) delete e;
}

bool eventSet(Event* e) {
    if (e == nullptr) return false;
    pthread_mutex_lock(&g_eventMutex);
    e->set = true;
    for (WaitLink* w = e->waiters; w != nullptr; w = w->next) pthread_cond_signal(w->wake);
    pthread_mutex_unlock(&g_eventMutex);
    return true;
}

bool eventReset(Event* e) {
    if (e == nullptr) return false;
    pthread_mutex_lock(&g_eventMutex);
    e->set = false;
    pthread_mutex_unlock(&g_eventMutex);
    return true;
}

bool eventIsSet(Event* e) {
    if (e == nullptr) return false;
    pthread_mutex_lock(&g_eventMutex);
    bool set = e->set;
    pthread_mutex_unlock(&g_eventMutex);
    return set;
}

WaitResult eventWait(Event* e, unsigned timeoutMs) {
    Event* one[1] = {e};
    int r = waitAny(one, 1, timeoutMs);
    return r == 0 ? WaitResult::Signaled : r == -1 ? WaitResult::Timeout : WaitResult::Failed;
}

int eventWaitTwo(Event* first, Event* second, unsigned timeoutMs) {
    Event* two[2] = {first, second};
    return waitAny(two, 2, timeoutMs);
}

}  // namespace plat

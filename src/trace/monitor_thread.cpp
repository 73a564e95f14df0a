// SPDX-License-Identifier: MIT
// The monitor thread that writes the trace log, its start and stop, and the
// unload path.
#include "trace/monitor_thread.h"

#include <atomic>
#include <initializer_list>
#include <new>

#include "core/link_settings.h"
#include "trace/monitor_internal.h"
#include "trace/trace.h"

// Who holds a run's work: nobody yet, its thread, or the unload path, which
// claims it from a thread that never got as far as its procedure.
enum RunState { kRunWaiting, kRunEntered, kRunClaimed };

// One started monitor thread and its events. The monitor frees it only once
// it has seen the thread end, so the thread never waits on a closed event.
struct MonitorRun {
    std::atomic<int> state{kRunWaiting};
    CMonitorThread* owner = nullptr;
    plat::Thread* thread = nullptr;
    plat::Event* stopEvent = nullptr;     // auto-reset: asks the thread to end
    plat::Event* drainedEvent = nullptr;  // manual-reset: set after the last write
};

namespace {

const unsigned kMonitorWaitMs = 5000;
const unsigned kRetryPauseMs = 1000;

void UnloadTrace(bool processExit) { g_Monitor.StopForUnload(processExit); }

void CloseRun(MonitorRun* run) {
    if (run == nullptr) return;
    plat::threadClose(run->thread);
    plat::eventClose(run->stopEvent);
    plat::eventClose(run->drainedEvent);
    delete run;
}

}  // namespace

CMonitorThread g_Monitor;

CMonitorThread::CMonitorThread() {
    running = 0;
    LinkSettings.newMessageEvent = plat::eventCreate(false, false);
    if (LinkSettings.newMessageEvent == nullptr) WarnFailedLastError("Create Monitoring Event");
    plat::setUnloadHandler(&UnloadTrace);
}

CMonitorThread::~CMonitorThread() {
    if (running == 1 || current_ != nullptr || lingering_ != nullptr) StopForUnload(false);
    g_queueGone.store(true);
    if (!abandoned_) {
        // Lines made after the thread was stopped (the closing of a port left
        // open, say) still reach the file.
        writeBatch(false);
        releaseQueue();
    }
    plat::eventClose(LinkSettings.newMessageEvent);
    LinkSettings.newMessageEvent = nullptr;
}

// ---------------------------------------------------------------- thread

unsigned CMonitorThread::MonitorThreadProc(void* arg) {
    MonitorRun* run = static_cast<MonitorRun*>(arg);
    // An unload that came first has the queue already: this thread touches
    // nothing of the library's.
    int waiting = kRunWaiting;
    if (!run->state.compare_exchange_strong(waiting, kRunEntered)) return 0;
    CMonitorThread* self = run->owner;
    plat::Event* stop = run->stopEvent;
    plat::Event* news = LinkSettings.newMessageEvent;
    unsigned code = 0;
    for (;;) {
        int r = plat::eventWaitTwo(stop, news, kMonitorWaitMs);
        if (r == 0) break;
        if (r == 1 || (r == -1 && self->QueuedMessages() > 0)) {
            // A batch that could not open or write the file is tried again
            // after a pause, not at every new line: a full disk costs a few
            // failed writes a second while the queue keeps what it can.
            if (!self->writeBatch(false) && plat::eventWait(stop, kRetryPauseMs) == plat::WaitResult::Signaled) break;
        } else if (r != -1) {
            WarnFailedLastError("<Monitor Thread> Wait For Multiple Objects");
            code = 1;
            break;
        }
    }
    // What was queued before the stop still reaches the file, within the
    // time the stop allows.
    if (code == 0) self->writeBatch(false);
    // The last thing this thread does: it holds no lock and no memory of the
    // library's from here on, so the unload path may end it.
    plat::eventSet(run->drainedEvent);
    return code;
}

void CMonitorThread::reapRuns() {
    if (current_ == nullptr) return;
    if (plat::threadJoin(current_->thread, 0) == plat::WaitResult::Signaled) {
        CloseRun(current_);
    } else {
        if (lingering_ != nullptr && plat::threadJoin(lingering_->thread, 0) == plat::WaitResult::Signaled) {
            CloseRun(lingering_);
        }
        // Two threads stuck on the disk at once: the older one is let go.
        lingering_ = current_;
    }
    current_ = nullptr;
    LinkSettings.monitorThread = nullptr;
    LinkSettings.monitorStopEvent = nullptr;
}

int CMonitorThread::Init(int priority) {
    (void)priority;  // only the normal priority exists on every platform
    running = 0;
    reapRuns();

    MonitorRun* run = new (std::nothrow) MonitorRun;
    if (run != nullptr) {
        run->owner = this;
        run->stopEvent = plat::eventCreate(false, false);
        run->drainedEvent = run->stopEvent != nullptr ? plat::eventCreate(true, false) : nullptr;
    }
    if (run == nullptr || run->drainedEvent == nullptr) {
        WarnFailedLastError("Create Monitor Event");
        CloseRun(run);
        return 0;
    }
    stopAsked_.store(false);
    run->thread = plat::threadCreateSuspended(&MonitorThreadProc, run);
    if (run->thread == nullptr) {
        WarnFailedLastError("Create Monitor Thread");
        CloseRun(run);
        return 0;
    }
    current_ = run;
    LinkSettings.monitorThread = run->thread;
    LinkSettings.monitorStopEvent = run->stopEvent;
    running = 1;
    if (!plat::threadSetNormalPriority(run->thread)) {
        WarnFailedLastError("Set Monitor Thread Priority");
        return 0;
    }
    return 1;
}

int CMonitorThread::Activate() {
    if (current_ == nullptr || LinkSettings.monitorThread == nullptr) return 0;
    if (!plat::threadResume(current_->thread)) {
        WarnFailedLastError("Restart Monitor Thread");
        return 0;
    }
    return 1;
}

int CMonitorThread::Finish() {
    if (current_ == nullptr || LinkSettings.monitorStopEvent == nullptr) return 0;
    if (LinkSettings.traceOn.load() == 0) return 1;
    Activate();  // a thread never resumed must run to see the request
    stopDeadlineMs_.store(static_cast<uint32_t>(plat::monotonicMs()) + kLastBatchMs);
    stopAsked_.store(true);
    plat::eventSet(current_->stopEvent);
    plat::WaitResult ended = plat::threadJoin(current_->thread, kFinishMs);
    if (ended == plat::WaitResult::Signaled) {
        running = 0;
        stopAsked_.store(false);
        CloseRun(current_);
        current_ = nullptr;
        LinkSettings.monitorThread = nullptr;
        LinkSettings.monitorStopEvent = nullptr;
        return 1;
    }
    // The thread is left to finish its batch; the next start or the unload
    // takes care of it.
    if (ended == plat::WaitResult::Failed) WarnFailedLastError("<End Monitor Thread> Wait For Single Object");
    return 0;
}

// ---------------------------------------------------------------- unload

// True when the thread ended after its last write, so the queue and its
// locks are sound.
bool CMonitorThread::stopRunForUnload(MonitorRun* run) {
    if (run == nullptr) return true;
    // A thread that has not reached its procedure yet may never reach it
    // while this unload runs: under the loader lock a new thread waits to
    // attach, so it could not drain however long it were given. It holds
    // nothing of the library's then, and its lines are written from here.
    int waiting = kRunWaiting;
    bool drained = run->state.compare_exchange_strong(waiting, kRunClaimed);
    plat::threadResume(run->thread);
    if (drained) {
        // Where the system is still setting the thread up it is not ended
        // (that may break the process): it is given the time to leave, or to
        // come to rest on the loader lock.
        plat::threadJoin(run->thread, kFinishMs);
    } else {
        stopDeadlineMs_.store(static_cast<uint32_t>(plat::monotonicMs()) + kLastBatchMs);
        stopAsked_.store(true);
        plat::eventSet(run->stopEvent);
        drained = plat::eventWait(run->drainedEvent, kFinishMs) == plat::WaitResult::Signaled;
    }
    bool ended = plat::threadEndForUnload(run->thread, kFinishMs) == plat::WaitResult::Signaled;
    // A thread that could not be ended keeps its run: it may still use it.
    if (ended) CloseRun(run);
    return drained && ended;
}

void CMonitorThread::StopForUnload(bool processExit) {
    if (processExit) {
        // The process is ending and its other threads are being ended,
        // perhaps in the middle of a batch: their runs are left alone and the
        // queue is written from here without waiting for any lock. Some
        // systems end those threads only a moment after this call begins; an
        // ended thread takes no loader lock, so waiting for it is safe.
        for (MonitorRun* run : {current_, lingering_})
            if (run != nullptr) plat::threadJoin(run->thread, kFinishMs);
        current_ = nullptr;
        lingering_ = nullptr;
        LinkSettings.monitorThread = nullptr;
        LinkSettings.monitorStopEvent = nullptr;
        running = 0;
        stopAsked_.store(false);  // this write is the last one: no deadline
        if (!abandoned_) writeBatch(true);
        return;
    }
    bool sound = stopRunForUnload(current_);
    sound = stopRunForUnload(lingering_) && sound;
    current_ = nullptr;
    lingering_ = nullptr;
    LinkSettings.monitorThread = nullptr;
    LinkSettings.monitorStopEvent = nullptr;
    running = 0;
    stopAsked_.store(false);
    if (!sound) {
        abandoned_ = true;
        return;
    }
    writeBatch(false);
}

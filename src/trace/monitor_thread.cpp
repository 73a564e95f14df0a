// The status message queue, the monitor thread that writes it to the trace log,
// the rotation of the log, setdebug, and the unload path.
#include "trace/monitor_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/link_settings.h"
#include "trace/trace.h"

// One started monitor thread and its events. The monitor frees it only once
// it has seen the thread end, so the thread never waits on a closed event.
struct MonitorRun {
    CMonitorThread* owner = nullptr;
    plat::Thread* thread = nullptr;
    plat::Event* stopEvent = nullptr;     // auto-reset: asks the thread to end
    plat::Event* drainedEvent = nullptr;  // manual-reset: set after the last write
};

namespace {

const char kLogFile[] = "DezavOdod.log";
const char kOldLogFile[] = "DezavOdod.old";

const unsigned kMonitorWaitMs = 5000;
const unsigned kFinishMs = 2000;
// A stopping thread ends its last batch this long after the request, so that
// it is gone within the time the stop allows.
const unsigned kLastBatchMs = 1700;
const size_t kWriteBuffer = 4096;
const int64_t kRotateKiB = 1000;
const int kNormalPriority = 0;

const char kNotOpened[] = "The data file could not be opened because of this error: ";
const char kNotWritten[] = "The data file could not be writed because of this error: ";
const char kNotClosed[] = "The data file could not be closed because of this error: ";

// Trivially destructible, so it still reads true when a static destructor
// that runs after the monitor's traces.
std::atomic<bool> g_queueGone{false};

void UnloadTrace(bool processExit) { g_Monitor.StopForUnload(processExit); }

// File errors go to the debugger output only, never to a box.
void ReportFileError(const char* what, uint32_t code) {
    char reason[256];
    plat::errorText(code, reason, sizeof reason);
    char text[512];
    snprintf(text, sizeof text, "%s%s", what, reason);
    plat::debugOutput(text);
}

// The status message in one allocation: "%04d:" and the line as it is.
StatusNode* MakeNode(int32_t number, const char* line, size_t length) {
    char prefix[16];
    int p = snprintf(prefix, sizeof prefix, "%04d:", static_cast<int>(number));
    size_t prefixLength = p > 0 ? static_cast<size_t>(p) : 0;
    size_t textLength = prefixLength + length;
    size_t size = sizeof(StatusNode) + textLength + 1;
    if (textLength < length || size < textLength) return nullptr;
    StatusNode* node = static_cast<StatusNode*>(malloc(size));
    if (node == nullptr) return nullptr;
    node->next = nullptr;
    node->length = textLength;
    memcpy(node->text(), prefix, prefixLength);
    memcpy(node->text() + prefixLength, line, length);
    node->text()[textLength] = '\0';
    return node;
}

int32_t NextNumber() {
    // Runs on past the largest number by wrapping, as a 32-bit counter does.
    messageCounter = static_cast<int32_t>(static_cast<uint32_t>(messageCounter) + 1u);
    return messageCounter;
}

// Gathers the bytes of one batch and hands them to the file a buffer at a time.
class BatchWriter {
public:
    explicit BatchWriter(plat::File* file) : file_(file) {}
    bool fits(size_t n) const { return used_ + n <= sizeof buf_; }
    void write(const char* data, size_t n) {
        if (file_ == nullptr) return;
        if (used_ + n > sizeof buf_) flush();
        if (n >= sizeof buf_) {
            put(data, n);
            return;
        }
        memcpy(buf_ + used_, data, n);
        used_ += n;
    }
    void flush() {
        if (used_ > 0) put(buf_, used_);
        used_ = 0;
    }

private:
    void put(const char* data, size_t n) {
        if (!plat::fileWrite(file_, data, n)) ReportFileError(kNotWritten, plat::lastError());
    }
    plat::File* file_;
    char buf_[kWriteBuffer];
    size_t used_ = 0;
};

void CloseRun(MonitorRun* run) {
    if (run == nullptr) return;
    plat::threadClose(run->thread);
    plat::eventClose(run->stopEvent);
    plat::eventClose(run->drainedEvent);
    delete run;
}

}  // namespace

CMonitorThread g_Monitor;
int32_t messageCounter = 0;

void SetTraceObserver(TraceObserver observer, void* context) { g_Monitor.SetObserver(observer, context); }

// ---------------------------------------------------------------- queue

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

void CMonitorThread::SetObserver(TraceObserver observer, void* context) {
    plat::LockGuard guard(queueLock_);
    observer_ = observer;
    observerContext_ = context;
}

size_t CMonitorThread::QueuedMessages() {
    plat::LockGuard guard(queueLock_);
    return queuedCount_;
}

uint32_t CMonitorThread::DroppedMessages() {
    plat::LockGuard guard(queueLock_);
    return dropped_;
}

void CMonitorThread::InsertMessage(const char* line) {
    if (line != nullptr) InsertMessage(line, strlen(line));
}

void CMonitorThread::InsertMessage(const char* line, size_t length) {
    if (line == nullptr || g_queueGone.load()) return;
    queueLock_.enter();
    // The number in front takes at most a dozen bytes more than the line.
    size_t need = length + 16;
    if (need < length || queuedCount_ >= kQueueMaxMessages || queuedBytes_ >= kQueueMaxBytes ||
        need > kQueueMaxBytes - queuedBytes_) {
        // Full: the caller must not wait for the writer, so the line goes.
        if (dropped_ != UINT32_MAX) ++dropped_;
        queueLock_.leave();
        return;
    }
    StatusNode* node = MakeNode(NextNumber(), line, length);
    if (node == nullptr) {
        queueLock_.leave();
        WarnFailed("Allocate new Status Message");
        return;
    }
    queueTail_->next = node;
    queueTail_ = node;
    ++queuedCount_;
    queuedBytes_ += node->length;
    if (observer_ != nullptr) observer_(node->text(), observerContext_);
    queueLock_.leave();
    plat::eventSet(LinkSettings.newMessageEvent);
}

// Called with the queue empty: puts the count of dropped lines in the queue
// as a line of its own. False when nothing was dropped.
bool CMonitorThread::queueDropReport() {
    if (dropped_ == 0) return false;
    char text[96];
    snprintf(text, sizeof text, "%u trace lines dropped: the status queue was full",
             static_cast<unsigned>(dropped_));
    char line[96 + kTraceLineOverhead];
    size_t length = FormatUnfilteredTraceLine(line, sizeof line, 6, 4, "InsertMessage", text);
    StatusNode* node = MakeNode(NextNumber(), line, length);
    if (node == nullptr) return false;  // the count stays for the next batch
    dropped_ = 0;
    queueTail_->next = node;
    queueTail_ = node;
    ++queuedCount_;
    queuedBytes_ += node->length;
    if (observer_ != nullptr) observer_(node->text(), observerContext_);
    return true;
}

void CMonitorThread::releaseQueue() {
    plat::LockGuard guard(queueLock_);
    StatusNode* node = queueHead_->next;
    while (node != nullptr) {
        StatusNode* next = node->next;
        free(node);
        node = next;
    }
    queueHead_->next = nullptr;
    queueTail_ = queueHead_;
    queuedCount_ = 0;
    queuedBytes_ = 0;
}

// ---------------------------------------------------------------- log file

void CMonitorThread::RotateLogFile() {
    if (!plat::fileExists(kLogFile)) return;
    int64_t size = plat::fileSize(kLogFile);
    if (size < 0 || size / 1024 <= kRotateKiB) return;
    if (plat::fileExists(kOldLogFile) && !plat::fileRemove(kOldLogFile)) {
        ReportFileError(kNotWritten, plat::lastError());
    }
    if (!plat::fileRename(kLogFile, kOldLogFile)) ReportFileError(kNotWritten, plat::lastError());
}

void CMonitorThread::WriteMessages() { writeBatch(false); }

void CMonitorThread::removeWritten(StatusNode* last, bool lockless) {
    if (last == nullptr) return;
    writtenThrough_.store(last);
    bool locked = lockless ? queueLock_.tryEnter() : (queueLock_.enter(), true);
    StatusNode* node = queueHead_->next;
    StatusNode* stop = last->next;
    queueHead_->next = stop;
    if (stop == nullptr) queueTail_ = queueHead_;
    while (node != stop) {
        StatusNode* next = node->next;
        --queuedCount_;
        queuedBytes_ -= node->length;
        free(node);
        node = next;
    }
    if (locked) queueLock_.leave();
    writtenThrough_.store(nullptr);
}

bool CMonitorThread::writeBatch(bool lockless) {
    auto enter = [lockless](plat::Lock& lock) {
        if (lockless) return lock.tryEnter();
        lock.enter();
        return true;
    };
    bool writing = enter(writerLock_);
    bool locked = enter(queueLock_);
    bool idle = queueHead_->next == nullptr && dropped_ == 0;
    if (locked) queueLock_.leave();
    if (idle) {
        // Nothing to write: the file is not even touched.
        if (writing) writerLock_.leave();
        return true;
    }
    // Lines that a writer handed to the file just before it died are not
    // written twice.
    removeWritten(writtenThrough_.load(), lockless);

    plat::File* file = lockless ? batchFile_.exchange(nullptr) : nullptr;
    if (file == nullptr) {
        RotateLogFile();
        file = plat::fileOpenAppend(kLogFile);
    }
    if (file == nullptr) {
        // The lines wait in the queue (which is bounded) for the next batch
        // rather than being lost while another program holds the file.
        ReportFileError(kNotOpened, plat::lastError());
        if (writing) writerLock_.leave();
        return false;
    }
    batchFile_.store(file);
    {
        // A message leaves the queue only once its bytes went to the file, so
        // a thread killed in the middle of a batch (process exit) loses none:
        // whatever is still queued is written by the exit path.
        BatchWriter out(file);
        StatusNode* inBuffer = nullptr;  // last message whose bytes wait in out
        for (;;) {
            if (stopAsked_.load()) {
                uint32_t now = static_cast<uint32_t>(plat::monotonicMs());
                if (static_cast<int32_t>(now - stopDeadlineMs_.load()) >= 0) break;
            }
            locked = enter(queueLock_);
            StatusNode* node = inBuffer != nullptr ? inBuffer->next : queueHead_->next;
            if (node == nullptr && queueDropReport()) node = inBuffer != nullptr ? inBuffer->next : queueHead_->next;
            if (locked) queueLock_.leave();
            if (node == nullptr) break;

            if (!out.fits(node->length)) {
                out.flush();
                removeWritten(inBuffer, lockless);
                inBuffer = nullptr;
            }
            // Only the writer removes nodes and a queued text never changes,
            // so the text is copied outside the lock.
            out.write(node->text(), node->length);
            inBuffer = node;
        }
        out.flush();
        removeWritten(inBuffer, lockless);
    }
    batchFile_.store(nullptr);
    if (!plat::fileClose(file)) ReportFileError(kNotClosed, plat::lastError());
    if (writing) writerLock_.leave();
    return true;
}

// ---------------------------------------------------------------- thread

unsigned CMonitorThread::MonitorThreadProc(void* arg) {
    MonitorRun* run = static_cast<MonitorRun*>(arg);
    CMonitorThread* self = run->owner;
    plat::Event* stop = run->stopEvent;
    plat::Event* news = LinkSettings.newMessageEvent;
    unsigned code = 0;
    for (;;) {
        int r = plat::eventWaitTwo(stop, news, kMonitorWaitMs);
        if (r == 0) break;
        if (r == 1 || (r == -1 && self->QueuedMessages() > 0)) {
            // A time-out retries a batch that found the file taken.
            self->writeBatch(false);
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
    stopDeadlineMs_.store(static_cast<uint32_t>(plat::monotonicMs()) + kLastBatchMs);
    stopAsked_.store(true);
    plat::threadResume(run->thread);
    plat::eventSet(run->stopEvent);
    bool drained = plat::eventWait(run->drainedEvent, kFinishMs) == plat::WaitResult::Signaled;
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

// ---------------------------------------------------------------- setdebug

int32_t SetDebug(int32_t trace, int32_t info, int32_t data, int32_t errors) {
    int32_t wasOn = LinkSettings.traceOn.load();
    if (wasOn == 0 && trace != 0) {
        if (!g_Monitor.Init(kNormalPriority)) {
            WarnFailed("Unable to init monitor Thread");
        } else if (!g_Monitor.Activate()) {
            WarnFailed("Unable to activate monitor Thread");
        }
        LinkSettings.traceOn.store(1);
    } else if (wasOn != 0 && trace == 0) {
        if (!g_Monitor.Finish()) WarnFailed("Unable to finish monitor Thread");
        LinkSettings.traceOn.store(0);
    }
    LinkSettings.traceInfo.store(info != 0 ? 1 : 0);
    LinkSettings.traceData.store(data != 0 ? 1 : 0);
    LinkSettings.traceErrors.store(errors != 0 ? 1 : 0);
    return 0;
}

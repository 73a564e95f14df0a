// SPDX-License-Identifier: MIT
// Owner of the status message queue and of the thread that writes it to the
// trace log file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "trace/status_queue.h"
#include "trace/trace.h"

// The queue is bounded, so a host whose trace is on while nothing drains it
// (the thread failed to start, or the disk is slower than the traffic) keeps
// a fixed amount of memory. Lines beyond the bound are counted, and the count
// is written to the log once the queue has drained.
constexpr size_t kQueueMaxMessages = 20000;
constexpr size_t kQueueMaxBytes = 8u * 1024u * 1024u;

struct MonitorRun;  // one started monitor thread and its events

class CMonitorThread {
public:
    CMonitorThread();
    virtual ~CMonitorThread();
    CMonitorThread(const CMonitorThread&) = delete;
    CMonitorThread& operator=(const CMonitorThread&) = delete;

    // The platform gives threads only the normal priority; other values are
    // taken as normal.
    int Init(int priority);
    int Activate();
    int Finish();
    int IsRunning() const { return running; }

    // Numbers the finished line and appends it to the queue.
    void InsertMessage(const char* line);
    void InsertMessage(const char* line, size_t length);

    // One batch: rotation, then every queued status message to the file.
    void WriteMessages();
    static void RotateLogFile();

    // Unload path: stops the thread without waiting on anything the loader
    // holds, and writes what is still queued from the calling thread.
    void StopForUnload(bool processExit);

    static unsigned MonitorThreadProc(void* arg);

    // Status messages waiting, their text bytes, and lines dropped since the
    // last report.
    size_t QueuedMessages();
    size_t QueuedBytes();
    uint32_t DroppedMessages();
    void SetObserver(TraceObserver observer, void* context);

    int running = 0;

private:
    // Writes and removes queued messages until the queue is empty, or until
    // the stop deadline once a stop has been asked for. One batch at a time.
    // lockless: at process exit, where threads that are gone may have left
    // the locks taken.
    // False when the file could not be opened or written: the messages not
    // written stay queued for the next batch.
    bool writeBatch(bool lockless);
    // Removes the queued messages up to and including last, once written.
    void removeWritten(StatusNode* last, bool lockless);
    bool queueDropReport();
    void releaseQueue();
    void reapRuns();
    bool stopRunForUnload(MonitorRun* run);

    StatusNode sentinel_{};
    StatusNode* queueHead_ = &sentinel_;
    StatusNode* queueTail_ = &sentinel_;
    size_t queuedCount_ = 0;
    size_t queuedBytes_ = 0;
    uint32_t dropped_ = 0;

    plat::Lock queueLock_;
    plat::Lock writerLock_;
    TraceObserver observer_ = nullptr;
    void* observerContext_ = nullptr;

    MonitorRun* current_ = nullptr;
    // A thread that did not end within the stop's time; kept so that unload
    // still makes sure it is gone.
    MonitorRun* lingering_ = nullptr;
    // Once a stop has been asked for, the low 32 bits of the monotonic time
    // by which the stopping thread ends its last batch.
    std::atomic<bool> stopAsked_{false};
    std::atomic<uint32_t> stopDeadlineMs_{0};
    // Set when unload had to end a thread in the middle of its work: its locks
    // may be left taken, so the queue is no longer touched.
    bool abandoned_ = false;
    // The last message handed to the file and not yet removed from the queue:
    // a writer that dies between the two (process exit) is not followed by a
    // second copy of those lines.
    std::atomic<StatusNode*> writtenThrough_{nullptr};
    // The log file while a batch has it open. The file is opened without
    // sharing, so the process-exit path writes through the handle of a writer
    // that was ended in the middle of its batch.
    std::atomic<plat::File*> batchFile_{nullptr};
    // Bytes of the oldest queued message that a write which then failed got
    // into the file; the next batch writes only the rest of it.
    std::atomic<size_t> headSent_{0};
};

extern CMonitorThread g_Monitor;

// Running number of status messages; guarded by the queue lock. Tests may set
// it while no line is being made.
extern int32_t messageCounter;

// The exported setdebug.
int32_t SetDebug(int32_t trace, int32_t info, int32_t data, int32_t errors);

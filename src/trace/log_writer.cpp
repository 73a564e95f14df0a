// SPDX-License-Identifier: MIT
// Writing the queue to DezavOdod.log, a batch at a time, and rotating it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/link_settings.h"
#include "trace/monitor_internal.h"
#include "trace/monitor_thread.h"
#include "trace/status_queue.h"
#include "trace/trace.h"

namespace {

const char kLogFile[] = "DezavOdod.log";
const char kOldLogFile[] = "DezavOdod.old";
const size_t kWriteBuffer = 4096;
const int64_t kRotateKiB = 1000;

const char kNotOpened[] = "The data file could not be opened because of this error: ";
const char kNotWritten[] = "The data file could not be writed because of this error: ";
const char kNotClosed[] = "The data file could not be closed because of this error: ";

// File errors go to the debugger output only, never to a box.
void ReportFileError(const char* what, uint32_t code) {
    char reason[256];
    plat::errorText(code, reason, sizeof reason);
    char text[512];
    snprintf(text, sizeof text, "%s%s", what, reason);
    plat::debugOutput(text);
}

// Gathers the text of consecutive queued messages and hands it to the file a
// buffer at a time. A message counts as written only once all its bytes went
// to the file; after a failed write (a full disk) it tells how far the file
// got, so the messages not written stay queued and a message cut in the
// middle is finished later rather than repeated or lost.
class BatchWriter {
public:
    // headSent: bytes of the first message that an earlier batch already wrote.
    BatchWriter(plat::File* file, size_t headSent) : file_(file), skip_(headSent) {}

    // Adds the rest of node's text. False when a write failed: the batch ends.
    bool add(StatusNode* node) {
        size_t skip = skip_;
        skip_ = 0;
        const char* text = node->text() + skip;
        size_t n = node->length - skip;
        if (n > sizeof buf_ - used_ && !flush()) return false;
        if (first_ == nullptr) {
            first_ = node;
            firstSkip_ = skip;
        }
        last_ = node;
        if (n > sizeof buf_) return put(text, n);
        memcpy(buf_ + used_, text, n);
        used_ += n;
        return true;
    }

    bool flush() { return used_ == 0 || put(buf_, used_); }

    // The message added last, while some of its bytes wait; nullptr once all
    // added messages are written.
    StatusNode* pending() const { return last_; }
    // The last message whose bytes all reached the file since the previous call.
    StatusNode* takeWritten() {
        StatusNode* done = written_;
        written_ = nullptr;
        return done;
    }
    // After a failed write: the bytes of the oldest message not written that
    // are in the file all the same.
    size_t partlySent() const { return partlySent_; }

private:
    bool put(const char* data, size_t n) {
        size_t sent = 0;
        bool ok = plat::fileWrite(file_, data, n, &sent);
        if (ok) {
            written_ = last_;
            first_ = last_ = nullptr;
            used_ = 0;
            return true;
        }
        ReportFileError(kNotWritten, plat::lastError());
        // Only the writer removes nodes, and next pointers before last_ are
        // settled, so the chain is walked without the lock.
        size_t into = firstSkip_;
        for (StatusNode* node = first_; node != nullptr; node = node->next) {
            size_t rest = node->length - into;
            if (sent < rest) {
                into += sent;
                break;
            }
            sent -= rest;
            written_ = node;
            into = 0;
            if (node == last_) break;
        }
        partlySent_ = into;
        return false;
    }

    plat::File* file_;
    size_t skip_;
    char buf_[kWriteBuffer];
    size_t used_ = 0;
    StatusNode* first_ = nullptr;  // first message with bytes in buf_
    size_t firstSkip_ = 0;         // bytes of first_ not in buf_, written before
    StatusNode* last_ = nullptr;
    StatusNode* written_ = nullptr;
    size_t partlySent_ = 0;
};

}  // namespace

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
    headSent_.store(0);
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
        // A line that a failed write cut short is finished in the same
        // generation of the log, before it may rotate.
        if (headSent_.load() == 0) RotateLogFile();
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
    bool complete = true;
    {
        // A message leaves the queue only once its bytes went to the file, so
        // neither a thread killed in the middle of a batch (process exit) nor
        // a full disk loses any: whatever is still queued is written by the
        // next batch or the exit path.
        BatchWriter out(file, headSent_.load());
        for (;;) {
            if (stopAsked_.load()) {
                uint32_t now = static_cast<uint32_t>(plat::monotonicMs());
                if (static_cast<int32_t>(now - stopDeadlineMs_.load()) >= 0) break;
            }
            locked = enter(queueLock_);
            StatusNode* after = out.pending();
            StatusNode* node = after != nullptr ? after->next : queueHead_->next;
            if (node == nullptr && queueDropReport()) node = after != nullptr ? after->next : queueHead_->next;
            if (locked) queueLock_.leave();
            if (node == nullptr) break;

            // Only the writer removes nodes and a queued text never changes,
            // so the text is copied outside the lock.
            complete = out.add(node);
            removeWritten(out.takeWritten(), lockless);
            if (!complete) break;
        }
        if (complete) complete = out.flush();
        removeWritten(out.takeWritten(), lockless);
        // The lines of a failed write wait in the queue, like those of a file
        // that could not be opened; the part of the oldest one that reached
        // the file is not written again.
        if (!complete) headSent_.store(out.partlySent());
    }
    batchFile_.store(nullptr);
    if (!plat::fileClose(file)) ReportFileError(kNotClosed, plat::lastError());
    if (writing) writerLock_.leave();
    return complete;
}

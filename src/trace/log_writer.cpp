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

// SPDX-License-Identifier: MIT
// The status message queue: numbering, the bound, the report of dropped lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/link_settings.h"
#include "trace/monitor_internal.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

std::atomic<bool> g_queueGone{false};
int32_t messageCounter = 0;

namespace {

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

}  // namespace

void SetTraceObserver(TraceObserver observer, void* context) { g_Monitor.SetObserver(observer, context); }

void CMonitorThread::SetObserver(TraceObserver observer, void* context) {
    plat::LockGuard guard(queueLock_);
    observer_ = observer;
    observerContext_ = context;
}

size_t CMonitorThread::QueuedMessages() {
    plat::LockGuard guard(queueLock_);
    return queuedCount_;
}

size_t CMonitorThread::QueuedBytes() {
    plat::LockGuard guard(queueLock_);
    return queuedBytes_;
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
    size_t length = FormatUnfilteredTraceLine(line, sizeof line, static_cast<int>(TraceLevel::Command),
                                              static_cast<int>(TraceKind::Error), "InsertMessage", text);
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
    headSent_.store(0);
}

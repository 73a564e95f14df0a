/*
 * Keeps a copy of each message as it is queued and later compares the copies with the log files
 * byte by byte. The constructor registers Observe, which appends under lock_ and notes the first
 * break in the numbering. CheckLog sets aside what is still queued, expects the rest in the old
 * file followed by the current one, then drops both the checked messages and the files. The
 * numbering state carries over from check to check, so a gap between two checks shows too.
 */
#include "trace_audit.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "trace/monitor_thread.h"
#include "trace/trace.h"

namespace soak {

namespace {

const char kLog[] = "DezavOdod.log";
const char kOldLog[] = "DezavOdod.old";

bool ReadFile(const char* path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// "0042:..." gives 42; false when the message does not start with a number
// and a colon.
bool MessageNumber(const std::string& m, uint32_t& number) {
    // At least four digits must stand before the colon, so "42:" is refused. Stopping after 11
    // digits keeps n well within 64 bits.
    size_t i = 0;
    uint64_t n = 0;
    while (i < m.size() && i < 11 && m[i] >= '0' && m[i] <= '9') n = n * 10 + static_cast<unsigned>(m[i++] - '0');
    if (i < 4 || i >= m.size() || m[i] != ':') return false;
    number = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

TraceAudit::TraceAudit() { SetTraceObserver(&TraceAudit::Observe, this); }

TraceAudit::~TraceAudit() { SetTraceObserver(nullptr, nullptr); }

// Runs under the queue's lock, on whichever thread queued the message.
void TraceAudit::Observe(const char* message, void* self) {
    TraceAudit* audit = static_cast<TraceAudit*>(self);
    std::lock_guard<std::mutex> guard(audit->lock_);
    audit->messages_.emplace_back(message);
    const std::string& m = audit->messages_.back();
    audit->bytes_ += m.size();
    uint32_t number = 0;
    // After the first break messages are still stored and counted, but numbers are no longer
    // followed, and CheckLog returns this same text from then on.
    if (!audit->numbering_.empty()) return;
    if (!MessageNumber(m, number)) {
        audit->numbering_ = "a message without its number: " + m.substr(0, 60);
    } else if (audit->numbered_ && number != audit->lastNumber_ + 1) {
        audit->numbering_ = "message " + std::to_string(number) + " follows message " +
                            std::to_string(audit->lastNumber_);
    }
    // Until this is set any number may come first; after 41 only 42 passes.
    audit->numbered_ = true;
    audit->lastNumber_ = number;
}

size_t TraceAudit::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_.size();
}

size_t TraceAudit::Bytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_;
}

std::vector<std::string> TraceAudit::From(size_t index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= messages_.size()) return {};
    return std::vector<std::string>(messages_.begin() + static_cast<std::ptrdiff_t>(index), messages_.end());
}

std::string TraceAudit::CheckLog(size_t* checked) {
    // Asked before the audit's own lock: Observe takes that one under the
    // queue's.
    const size_t queued = g_Monitor.QueuedMessages();
    std::lock_guard<std::mutex> guard(lock_);
    std::ostringstream why;
    if (!numbering_.empty()) return numbering_;

    // A log that passed its size limit was rotated once into the old file.
    std::string written, part;
    if (ReadFile(kOldLog, part)) written = part;
    if (ReadFile(kLog, part)) written += part;
    // With 10 observed and 3 still queued, 7 must be in the files. A queue longer than the record
    // gives 0 instead of wrapping round.
    const size_t expected = queued <= messages_.size() ? messages_.size() - queued : 0;
    size_t at = 0;
    for (size_t i = 0; i < expected; ++i) {
        const std::string& m = messages_[i];
        // at grows only by text that matched, so it cannot pass the end of written; a log that
        // stops early fails here as a mismatch.
        if (written.compare(at, m.size(), m) != 0) {
            why << "message " << i + 1 << " of " << expected << " is not in the log as queued: "
                << m.substr(0, 80) << " | the log has: " << written.substr(at, 80);
            return why.str();
        }
        at += m.size();
    }
    if (at != written.size()) {
        why << "the log holds " << written.size() - at << " bytes more than the " << expected
            << " messages queued: " << written.substr(at, 80);
        return why.str();
    }
    *checked = expected;
    // The messages still queued move to the front and are the first the next check expects.
    messages_.erase(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(expected));
    bytes_ = 0;
    for (const std::string& m : messages_) bytes_ += m.size();
    std::remove(kLog);
    std::remove(kOldLog);
    return "";
}

int OpenDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory's own
}

}  // namespace soak

// What the library traced during the soak, as it queued each status message,
// against what reached DezavOdod.log: every message, in order, numbered
// without a gap, none lost and none added.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace soak {

class TraceAudit {
public:
    TraceAudit();  // observes every message queued from here on
    ~TraceAudit();
    TraceAudit(const TraceAudit&) = delete;
    TraceAudit& operator=(const TraceAudit&) = delete;

    // Messages observed since the last CheckLog; a call's own are those from
    // its Count() before to its Count() after.
    size_t Count() const;
    size_t Bytes() const;
    std::vector<std::string> From(size_t index) const;

    // Once the trace is switched off: the log files in the current directory
    // hold exactly the messages observed since the last check and not still
    // queued, in order, and their numbers follow each other. The files are
    // removed, so that the next check starts from nothing. "" when all holds;
    // checked counts the messages found in the files.
    std::string CheckLog(size_t* checked);

private:
    static void Observe(const char* message, void* self);

    mutable std::mutex lock_;
    std::vector<std::string> messages_;
    size_t bytes_ = 0;
    // Numbers are checked as the messages are queued, in their order.
    bool numbered_ = false;
    uint32_t lastNumber_ = 0;
    std::string numbering_;  // the first gap seen
};

// The descriptors this process holds, from /proc/self/fd.
int OpenDescriptors();

}  // namespace soak

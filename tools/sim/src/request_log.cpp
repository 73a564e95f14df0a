// SPDX-License-Identifier: MIT
#include "vandsim/request_log.h"

#include <cerrno>
#include <cstring>

namespace vandsim {

RequestLog::~RequestLog() {
    if (logFile_ != nullptr) std::fclose(logFile_);
}

void RequestLog::logLocked(const std::string& line) { logLocked(line, line, line); }

// The list in memory receives line, while the file receives clear or masked depending on
// showSecrets_. The lock is not taken here, so the caller must hold lock_.
void RequestLog::logLocked(const std::string& line, const std::string& masked, const std::string& clear) {
    frameLog_.push_back(line);
    if (logFile_ != nullptr) {
        std::fprintf(logFile_, "%s\n", (showSecrets_ ? clear : masked).c_str());
        // Flushing after each line lets the file be followed while the program runs.
        std::fflush(logFile_);
    }
}

void RequestLog::showSecretsInFile(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    showSecrets_ = on;
}

// An nth of 0 makes the rule apply every time; an nth of 3 gives a range from 3 to 3. A value of 0
// selects the default for the kind.
void RequestLog::scheduleFault(FaultKind kind, uint32_t nth, uint32_t value) {
    FaultRule rule;
    rule.kind = kind;
    rule.value = value != 0 ? value : defaultFaultValue(kind);
    rule.trigger = nth == 0 ? FaultRule::Trigger::Every : FaultRule::Trigger::Range;
    rule.first = rule.last = nth;
    addFault(rule);
}

void RequestLog::addFault(const FaultRule& rule) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.add(rule);
}

void RequestLog::clearFaults() {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clear();
}

void RequestLog::seedFaults(uint32_t seed) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.seed(seed);
}

// Returns a copy, so the caller can read it while new lines are being added.
std::vector<std::string> RequestLog::frameLog() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frameLog_;
}

void RequestLog::clearFrameLog() {
    std::lock_guard<std::mutex> guard(lock_);
    frameLog_.clear();
}

// The new file is opened before the old one is closed, so a failed open leaves the current log in
// use. An existing file at the path is emptied. Only the swap needs the lock.
bool RequestLog::openFrameLog(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (logFile_ != nullptr) std::fclose(logFile_);
    logFile_ = file;
    return true;
}

}  // namespace vandsim

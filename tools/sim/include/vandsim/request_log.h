// SPDX-License-Identifier: MIT
// What every simulated device keeps of the requests it receives: the faults
// it is to spoil their answers with, and the log of the frames themselves.
// The lock guards the device's whole state; the device takes it in every
// public method of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "vandsim/faults.h"

namespace vandsim {

class RequestLog {
public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Spoils the answer to request nth (1-based count of requests received),
    // or to every request when nth is 0. value as in FaultRule (0: the default).
    void scheduleFault(FaultKind kind, uint32_t nth, uint32_t value = 0);
    void addFault(const FaultRule& rule);
    void clearFaults();
    void seedFaults(uint32_t seed);

    // One line per request received, in order; also appended to the file
    // given to openFrameLog, flushed line by line.
    std::vector<std::string> frameLog() const;
    void clearFrameLog();
    bool openFrameLog(const std::string& path, std::string& error);
    // The file gets the password bytes as well (off: they are masked there).
    void showSecretsInFile(bool on);

protected:
    ~RequestLog();
    // Logs one request; the lock is held.
    void logLocked(const std::string& line);
    // Logs line in memory, and in the file masked, or clear when secrets are
    // to be shown there.
    void logLocked(const std::string& line, const std::string& masked, const std::string& clear);

    mutable std::mutex lock_;
    FaultPlan faults_;
    std::vector<std::string> frameLog_;

private:
    std::FILE* logFile_ = nullptr;
    bool showSecrets_ = false;
};

}  // namespace vandsim

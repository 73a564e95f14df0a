// SPDX-License-Identifier: MIT
// One target's work on its scale: the lines of a write, a verify's read
// back, a command. Runs on the worker of the scale's link, with its handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config.h"
#include "store.h"
#include "vand.h"

namespace vandd {

// A code that says the link failed (no reply, link lost, nothing listening):
// worth another try later. Every other code is the scale's or the line's
// answer, and is not tried again.
bool IsLinkFailure(int code);

struct RunContext {
    vand_t* handle = nullptr;
    const ScaleConfig* scale = nullptr;
    Store* store = nullptr;
    const JobRow* job = nullptr;
    TargetRow* target = nullptr;
    const std::string* password = nullptr;
    const Config* config = nullptr;
    // true when the target is to stop before its next line (cancelled, or the
    // service stopping).
    std::function<bool()> stopping;
    // Every exchange's code and time, for the scale's state and the latency.
    std::function<void(int code, double ms)> exchanged;
    // Between lines: lets the worker serve a front end's read.
    std::function<void()> between;
};

struct RunResult {
    enum class Kind { Done, Failed, Retry, Stopped };
    Kind kind = Kind::Done;
    int code = VAND_OK;
    std::string message;
};

RunResult RunTarget(RunContext& c);

}  // namespace vandd

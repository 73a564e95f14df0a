// SPDX-License-Identifier: MIT
// What a replay serves: the exchanges of one link as a trace log recorded
// them, in order. Each holds the request the library sent and the bytes that
// came back, each piece with the time it came after the request. Bytes that
// the log hides (the password and what travels with it) are marked, so that
// the replay can tell what it has to rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vandsim/wire.h"

namespace vandsim {

enum class ReplayLink { Serial, Udp, Gateway };

const char* replayLinkName(ReplayLink link);

// Bytes with those the log did not show marked; hidden is empty or as long
// as bytes, and a hidden byte's value means nothing.
struct LoggedBytes {
    Bytes bytes;
    std::vector<bool> hidden;

    bool anyHidden() const;
    bool isHidden(size_t i) const { return i < hidden.size() && hidden[i]; }
    void append(uint8_t b, bool isHiddenByte = false);
    void append(const LoggedBytes& more);
};

struct ReplayPiece {
    uint32_t atMs = 0;  // after the request was sent
    LoggedBytes bytes;
};

struct ReplayStep {
    ReplayLink link = ReplayLink::Serial;
    LoggedBytes request;
    std::vector<ReplayPiece> reply;  // empty: the request got no answer
    // The library found the reply's checksum wrong: a reply rebuilt from
    // hidden bytes must be wrong in the same way.
    bool badChecksum = false;
    unsigned logLine = 0;  // where the request stands in the log, for reports
};

struct ReplayScript {
    std::vector<ReplayStep> steps;
    // What reading the log found worth saying (lines skipped, hidden bytes).
    std::vector<std::string> notes;
};

}  // namespace vandsim

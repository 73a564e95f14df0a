// SPDX-License-Identifier: MIT
// What push and pull do with one scale: open its own handle, write the text
// or read the range, close. One call per scale, on the thread that runs it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "fleet.h"
#include "fleet_trace.h"
#include "locale_text.h"
#include "vand.h"

struct Transfer {
    std::string op;
    char mode = 'S';
    int scale = 0;
    int first = 0, last = 65535, extra = 0;
    int timeoutMs = -1, retries = -1;  // -1: the library's default
    int baud = 115200;                 // the serial lines'
    std::string framing = "8N1";
    TextForm files = TextForm::Bytes;  // the text of pull's files
    FleetTrace* trace = nullptr;       // --trace: where each handle's lines go
    // Set from outside (Ctrl-C): a scale not begun is not begun, a read
    // under way stops at its next record.
    const std::atomic<bool>* interrupted = nullptr;
    bool stopped() const { return interrupted != nullptr && interrupted->load(); }
};

struct PushResult {
    ScaleAddress address;
    int code = VAND_OK;
    std::string meaning;
    vand_write_summary summary{};
    std::vector<size_t> sentLines;  // numbered from 1, as in the file
    bool stopped = false;           // a line was refused or failed: the write ended there
    size_t stopLine = 0;
    vand_line_outcome stopOutcome = VAND_LINE_SENT;
    int stopCode = VAND_OK;
    double elapsedMs = 0;
};

struct PullResult {
    ScaleAddress address;
    int code = VAND_OK;
    bool ok = false;  // read and written
    std::string meaning;
    size_t records = 0;
    std::string file;  // written, or "" when nothing was
    double elapsedMs = 0;
};

// Lines of a text as vand_write counts them: an LF ends a line, a CR does
// where no LF follows, the end ends the last.
size_t CountLines(const std::string& text);

// A scale that was not begun because the run was interrupted.
constexpr const char* kNotBegun = "interrupted before it began";

// The scale number a transfer names at address: on a serial line its own,
// over UDP the transfer's.
inline int ScaleAt(const ScaleAddress& address, const Transfer& t) {
    return address.link == ScaleLink::Udp ? t.scale : address.scale;
}

PushResult PushToScale(const ScaleAddress& address, const Transfer& t, const std::string& text);

// The range read, written whole to folder/<host>_<port>.txt (a file beside
// it first, then renamed); nothing is written when the read failed.
PullResult PullFromScale(const ScaleAddress& address, const Transfer& t, const std::string& folder);

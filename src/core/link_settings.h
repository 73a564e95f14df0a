// SPDX-License-Identifier: MIT
// The settings of a link, and the one settings record of the library that
// the exported functions' default link uses, shared by every layer. The
// record is constructed with its defaults at load and never reset.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

struct StatusNode;  // a queued trace line (trace/status_queue.h)

// What one link reads when it opens and while it runs its commands. The
// default link reads the shared record below; every other link has its own.
struct LinkParams {
    uint32_t portIndex = 1;       // COM number less one
    uint32_t baudIndex = 12;      // into the baud table (115200)
    uint32_t parityIndex = 0;     // none, even, odd, mark, space
    uint32_t dataBitsIndex = 4;   // data bits less four
    uint32_t stopBitsIndex = 0;   // one, one and a half, two
    uint32_t portOption = 0;      // kept, read by nothing
    // A device opened by its path instead of by portIndex; null for the
    // COM number. Owned by whoever set it, for as long as the link is open.
    const char* devicePath = nullptr;

    // Set to end a gateway wait early; created by the link's owner.
    plat::Event* wridirEvent = nullptr;

    int32_t deviceType = 1;       // 0 gateway, 1 Direct, 2 Direct Scale-Converter
    int32_t timeoutMs = 6000;
    // A Direct link of the classic interface counts its time-out in whole
    // seconds, as its callers have always had it; a libvand handle counts
    // the milliseconds it was given, on every link.
    bool millisecondTimeouts = false;
    int32_t retries = 3;
    int32_t numM = 12;
    int32_t param4 = 1;
};

struct CLinkSettings : LinkParams {
    // Constant-initialised, so the settings hold their defaults before any
    // other library object is constructed, whatever the order of construction.
    constexpr CLinkSettings() = default;

    // Trace log; queue fields are set up by the monitor object.
    plat::Thread* monitorThread = nullptr;
    plat::Event* monitorStopEvent = nullptr;
    plat::Event* newMessageEvent = nullptr;

    // Debug flags: plain words read without a lock by the trace filter.
    std::atomic<int32_t> traceOn{0};
    std::atomic<int32_t> traceInfo{0};
    std::atomic<int32_t> traceData{0};
    std::atomic<int32_t> traceErrors{0};
};

extern CLinkSettings LinkSettings;

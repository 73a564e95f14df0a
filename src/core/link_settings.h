// SPDX-License-Identifier: MIT
// The one settings record of the library, shared by every layer. It is
// constructed with its defaults at load and never reset.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

struct StatusNode;  // a queued trace line (trace/status_queue.h)

struct CLinkSettings {
    // Constant-initialised, so the settings hold their defaults before any
    // other library object is constructed, whatever the order of construction.
    constexpr CLinkSettings() = default;

    uint32_t portIndex = 1;       // COM number less one
    uint32_t baudIndex = 12;      // into the baud table (115200)
    uint32_t parityIndex = 0;     // none, even, odd, mark, space
    uint32_t dataBitsIndex = 4;   // data bits less four
    uint32_t stopBitsIndex = 0;   // one, one and a half, two
    uint32_t portOption = 0;      // kept, read by nothing

    // Trace log; queue fields are set up by the monitor object.
    plat::Thread* monitorThread = nullptr;
    plat::Event* monitorStopEvent = nullptr;
    plat::Event* newMessageEvent = nullptr;
    plat::Event* wridirEvent = nullptr;

    // Debug flags: plain words read without a lock by the trace filter.
    std::atomic<int32_t> traceOn{0};
    std::atomic<int32_t> traceInfo{0};
    std::atomic<int32_t> traceData{0};
    std::atomic<int32_t> traceErrors{0};

    int32_t deviceType = 1;       // 0 gateway, 1 Direct, 2 Direct Scale-Converter
    int32_t timeoutMs = 6000;
    int32_t retries = 3;
    int32_t numM = 12;
    int32_t param4 = 1;
};

extern CLinkSettings LinkSettings;

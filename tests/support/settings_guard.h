// SPDX-License-Identifier: MIT
// The settings record is the one piece of library state (besides the trace)
// that outlives a link: a test that changes it puts it back with this guard.
#pragma once

#include "core/link_settings.h"

class SettingsGuard {
public:
    SettingsGuard() : saved_(Take()) {}
    ~SettingsGuard() { Put(saved_); }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    struct Values {
        uint32_t portIndex, baudIndex, parityIndex, dataBitsIndex, stopBitsIndex, portOption;
        int32_t deviceType, timeoutMs, retries, numM, param4;
    };
    static Values Take() {
        const CLinkSettings& s = LinkSettings;
        return {s.portIndex,  s.baudIndex,  s.parityIndex, s.dataBitsIndex, s.stopBitsIndex, s.portOption,
                s.deviceType, s.timeoutMs, s.retries,     s.numM,          s.param4};
    }
    static void Put(const Values& v) {
        CLinkSettings& s = LinkSettings;
        s.portIndex = v.portIndex;
        s.baudIndex = v.baudIndex;
        s.parityIndex = v.parityIndex;
        s.dataBitsIndex = v.dataBitsIndex;
        s.stopBitsIndex = v.stopBitsIndex;
        s.portOption = v.portOption;
        s.deviceType = v.deviceType;
        s.timeoutMs = v.timeoutMs;
        s.retries = v.retries;
        s.numM = v.numM;
        s.param4 = v.param4;
    }
    Values saved_;
};

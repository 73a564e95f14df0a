// SPDX-License-Identifier: MIT
// Tests switch every trace filter on (to observe all lines) or off again.
#pragma once

#include "core/link_settings.h"

inline void SetAllTraceFlags(int value) {
    LinkSettings.traceOn = value;
    LinkSettings.traceInfo = value;
    LinkSettings.traceData = value;
    LinkSettings.traceErrors = value;
}

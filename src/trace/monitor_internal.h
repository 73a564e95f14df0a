// SPDX-License-Identifier: MIT
// What the files of the trace log writer share among themselves.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// Set when the queue is torn down at unload; trivially destructible, so a
// static destructor that traces after the monitor's still reads it.
extern std::atomic<bool> g_queueGone;

// Once a stop is asked for, the time a thread's last batch may take, and the
// time a stop allows the thread to end.
const unsigned kLastBatchMs = 1700;
const unsigned kFinishMs = 2000;

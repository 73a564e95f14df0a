// SPDX-License-Identifier: MIT
// How a caller names a serial line: a real speed and a framing text, turned
// into the indexes the port settings hold.
#pragma once

#include <cstdint>

#include "core/link_settings.h"

// The index of baud in the port's table, or -1 when it offers no such speed.
int BaudIndexOf(int baud);

// Parses framing such as "8N1", "7E2", "8n1.5" (data bits 5-8, parity
// N/E/O/M/S, stop bits 1, 1.5 or 2) into params; null means "8N1". False,
// params untouched, on anything else.
bool ParseFraming(const char* framing, LinkParams* params);

// The COM number of a name "COM<n>" (n 1-255, any case), else 0: such a name
// is opened as the classic interface opens its ports.
unsigned ComNumberOf(const char* device);

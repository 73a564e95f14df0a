// SPDX-License-Identifier: MIT
// The flows that ExeCmdVand runs for one command letter.
#pragma once

#include <cstdint>

#include "core/command_context.h"

class CCommPort;

// Records nFirst to nLast (or a configuration record), appended at pBuffer.
int32_t ExeReadVandCommand(CommandContext& cx, CCommPort& port);
// One record per line of pBuffer.
int32_t ExeWriteVandCommand(CommandContext& cx, CCommPort& port);
// 'H' (block), 'J' (clear totals, confirmed with a 'j' frame) or 'O'
// (password). Any other code sends nothing and gives 0.
int32_t ExeBVandCommand(CommandContext& cx, CCommPort& port);
// Label read ('K', text null: the box's answer text goes to pBuffer) or label
// or logo write ('L' with text). A text longer than kMaxVandLabelText is
// refused with 25 before anything is sent.
int32_t ExeLVandCommand(CommandContext& cx, CCommPort& port, const char* text);

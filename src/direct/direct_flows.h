// SPDX-License-Identifier: MIT
// The flows that ExeCmdDirect runs for one command letter.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_exchange.h"

// A write line of this many characters or more (line end included) ends the
// write command with VANDDLL_E_LINE_TOO_LONG.
constexpr int kMaxWriteLine = 124;

// Stuffs request (n bytes, checksum at request[n]) into bufTx and runs one
// exchange on the link.
int32_t DoCmd(CommandContext& cx, DirectExchange& link, uint8_t* request, int n);
// Records nFirst to nLast, one text line each appended at pBuffer.
int32_t ExeReadDirectCommand(CommandContext& cx, DirectExchange& link);
// One record per text line of pBuffer (a null pBuffer sends nothing).
//
// A line ends after its first LF. When the rest of the text holds no LF, a CR
// ends the line instead (the CR belongs to it and the text after it is the
// next line); without either the line is the rest of the text. Nothing is read
// past the terminating zero nor copied past bufLine.
int32_t ExeWriteDirectCommand(CommandContext& cx, DirectExchange& link);
int32_t ExeBDirectCommand(CommandContext& cx, DirectExchange& link);
int32_t ExeBDirectNoAnswer(CommandContext& cx, DirectExchange& link);
int32_t ExeLDirectLabelrCommand(CommandContext& cx, DirectExchange& link);
// Label (32 data bytes) or logo/format (24) from pBuffer; a null pBuffer
// sends zeros.
int32_t ExeLDirectWriteCommand(CommandContext& cx, DirectExchange& link);

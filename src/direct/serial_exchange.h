// One Direct request/reply exchange over the serial port.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_links.h"

// Writes the stuffed frame, collects the reply and verifies it, repeating the
// request within fixed limits. Returns 0 (valid reply in bufResp, its length
// in quants), 3 (time-outs exceeded retries), 6 (third checksum error), 7
// (third NACK), 9 (purge failed), 17 (fifth reply from another scale) or 18
// (second reply to another request).
//
// Time is whole seconds of the monotonic clock: the request is repeated once
// elapsed/1000 exceeds timeoutMs/1000. While nothing arrives the exchange
// sleeps on the port until that moment.
int32_t wridir(CommandContext& cx, DirectLinks& links, const uint8_t* frame, int length);

// Verdict on the frame the collector left in bufRx (quants + 1 bytes, '}'
// last): 1 echo, 2 other destination, 3 other request, 4 checksum, 5 NACK,
// 6 valid, 8 other origin. bufResp receives the frame, freed of escapes from
// the checksum step on, and zeros behind it.
int VerifyDirectPacket(CommandContext& cx);

// Longest frame the collector keeps: characters counted after the first bar.
constexpr int kMaxCollected = 1025;
// A write that fails is tried again after this pause, or as soon as a byte
// arrives, so that a dead port is not hammered.
constexpr unsigned kWriteRetryMs = 50;

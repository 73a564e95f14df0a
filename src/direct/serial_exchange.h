// SPDX-License-Identifier: MIT
// One Direct request/reply exchange over the serial port.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/verdicts.h"

class Clock;
class SerialLink;

// Writes the stuffed frame, collects the reply and verifies it, repeating the
// request within fixed limits. Returns 0 (valid reply in bufResp, its length
// in quants), 3 (time-outs exceeded retries), 6 (third checksum error), 7
// (third NACK), 9 (purge failed), 17 (fifth reply from another scale), 18
// (second reply to another request) or 11118 as soon as the device is found
// gone.
//
// Time is whole seconds of the monotonic clock: the request is repeated once
// elapsed/1000 exceeds timeoutMs/1000. While nothing arrives the exchange
// sleeps on the port until that moment.
int32_t wridir(CommandContext& cx, SerialLink& port, Clock& clock, const uint8_t* frame, int length);

// Verdict on the frame the collector left in bufRx (quants + 1 bytes, '}'
// last). bufResp receives the frame freed of escapes (quants its length) and
// zeros behind it; the header is compared there, so an escaped header byte
// (scales 124 to 127, record bytes 124 to 127) moves nothing.
//
// A record reply must carry the file and both record bytes of the request; a
// reply to a special command must carry the request's code, and in mode 'T'
// come from the scale asked, as record replies must.
Verdict VerifyDirectPacket(CommandContext& cx);

// A write that fails is tried again after this pause, or as soon as a byte
// arrives, so that a dead port is not hammered.
constexpr unsigned kWriteRetryMs = 50;

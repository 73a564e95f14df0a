// SPDX-License-Identifier: MIT
// One Direct request/reply exchange over the UDP socket.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/verdicts.h"

class Clock;
class DatagramLink;

// Sends the stuffed frame as one datagram and waits for the reply datagram.
// Returns 0 (valid reply in bufResp), 3 (time-outs reached retries), 6
// (fourth checksum error), 8 (fourth NACK) or -1 (VANDDLL_E_CONNECT) at once
// when the system reports the scale's port refused the datagram: nothing
// listens there. Before each send every datagram
// already waiting is drained, so that a late reply to an earlier request is
// never taken for this one. Elapsed time is whole seconds of the monotonic
// clock (nowMs()/1000); while nothing arrives the exchange sleeps on the
// socket until the time-out is due.
int32_t wridirethernet(CommandContext& cx, DatagramLink& socket, Clock& clock, const uint8_t* frame,
                       int length);

// Takes at most one datagram into bufRx (quants its length). Returns 1 when a
// datagram of 1 to kDatagramMax bytes came; 0 when none waited, on an error,
// and for an empty or oversized datagram, which is traced and dropped; -1
// when the scale's port refused the datagram sent.
int ReceiveSocket(CommandContext& cx, DatagramLink& socket);
// Verdict on the datagram in bufRx: Incomplete, OtherDestination,
// OtherRequest, BadChecksum, Nack or Valid. The reply is compared with the
// sent frame (g_SentFrame) once both are freed of escapes: its file, both
// record bytes and the selector, and its code (for a special command the
// special code of the request).
Verdict VerifyDirectPacketEthernet(CommandContext& cx);

// Largest reply datagram taken.
constexpr int kDatagramMax = 200;
// Datagrams drained at most before one send.
constexpr int kMaxDrained = 64;

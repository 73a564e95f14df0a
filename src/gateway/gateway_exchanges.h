// SPDX-License-Identifier: MIT
// The three exchange loops of a gateway device. Each returns 0 done, 3
// time-outs exceeded retries, 4 ended by wridirEvent, 6 fourth bad record
// frame or special answer, 8 fourth NAK (of a read, or of one frame), 17
// fourth line or special answer naming another scale, 18 fourth answer of
// another command, frame answered twice or record past a read's range, or 9
// when the exchange could not be set up.
//
// A time-out is timeoutMs without progress: the frame written, an ACK or a
// record frame taken. Bytes that complete nothing (noise, an endless frame)
// do not hold the exchange open past it.
#pragma once

#include <cstdint>

#include "core/command_context.h"

class CCommPort;

// Records from the box, each answered with ACK (NAK for wrong check digits),
// appended to pBuffer as text lines with their CR LF. Records appended before
// a failure stay there; a request sent again (after a NAK or a time-out)
// starts the lines over, as the box starts the read over. A record frame
// longer than bufResp is taken as a bad one; one cut off before its ETX is
// dropped at the next STX; one whose line is not for the record due next
// (an answer of an earlier attempt, come late or twice) is dropped without an
// answer, so no line lands in the caller's buffer but its own record's, and
// none past the lines of the range (the fourth record past it ends the read);
// one naming another scale is answered with NAK; a record that finds no room
// (ReadRoom: one that would reach pBufferEnd, or a growing area out of
// memory) is acknowledged and dropped. Each line keeps its CR LF, the text
// fields converted before it.
int32_t wrimodr(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length);
// The request, then one record frame per line of pBuffer, each after the
// box's ACK of the frame before, then the end frame. A line ends at CR LF, a
// lone CR or LF, or the end of the text (a missing line end goes out as CR
// LF); a line of kMaxVandRecordLine characters or more, or of fewer than 5
// with its end (an empty one too), ends the write with the end frame (the
// first returning VANDDLL_E_LINE_TOO_LONG once it is out). So does
// a line for this command that a Direct write would refuse (TraduccioPC2BAL:
// a field that does not fit, a line cut short, a selector beyond one byte);
// it is not sent, and the write returns its code once the end frame is out.
// A frame is taken on one ACK alone: one answered twice (a second ACK or NAK
// before the line goes quiet) or refused goes out again.
int32_t wrimodw(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length);
// One frame, then its short answer: for a special command frame
// (specialFrame) the box's frame naming its command and scale; for a label
// write a lone ETX; else printable text up to ETX or EOT, collected into
// answer (at most kMaxVandAnswerText characters and a zero; null collects
// nothing). A NAK is a refusal: the frame goes again.
int32_t wrinomod(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length, bool specialFrame,
                 char* answer);

// The longest answer text wrinomod collects.
constexpr int kMaxVandAnswerText = 2048;

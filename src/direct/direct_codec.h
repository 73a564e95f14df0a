// SPDX-License-Identifier: MIT
// Direct request frames: headers, checksum and byte stuffing.
#pragma once

#include <cstdint>

#include "core/command_context.h"

uint8_t Checksum(const uint8_t* bytes, int n);
// Frame of the n request bytes and the checksum at request[n]; returns its length.
// out must hold StuffedLength(request, n) bytes (StuffedRoom(n) always does).
int StuffFrame(uint8_t* out, const uint8_t* request, int n);
// Largest frame StuffFrame can make of n request bytes.
constexpr int StuffedRoom(int n) { return 2 + 2 * (n + 1) + 1; }
// Exact length of the frame StuffFrame makes of these n bytes and checksum.
int StuffedLength(const uint8_t* request, int n);

// Restores the escaped bytes of count received frame bytes in place and zeroes
// the bytes freed at the end; returns the length freed of escapes.
int UnstuffReply(uint8_t* frame, int count);
// Whether the checksum byte of a reply of n bytes freed of escapes (at n - 2)
// matches bytes 2 to n - 3; a frame too short to carry one never does.
bool ReplyChecksumOk(const uint8_t* frame, int n);

// Each writes its header into out and returns its length. deviceType selects
// the Scale-Converter variant of the special header.
int BuildRecordHeader(const CommandContext& cx, uint8_t* out);
// The password header reads at most six characters of pBuffer and stops at
// its terminator: missing characters (or a null pBuffer) count as zero.
int BuildSpecialHeader(const CommandContext& cx, int deviceType, uint8_t* out);
int BuildLabelHeader(const CommandContext& cx, uint8_t* out);
int BuildLabelWriteHeader(const CommandContext& cx, uint8_t* out);
// Every reply is checked against the record of its own request: the flow
// that sends a record, label or bitmap header notes its two record bytes
// (offsets 4 and 5) as the record the reply must carry.
void ExpectReplyRecord(CommandContext& cx, const uint8_t* header);
int BuildNoAnswerFrame(const CommandContext& cx, uint8_t* out);

// The code a special command sends at offset 2 of its header.
uint8_t SpecialCode(const CommandContext& cx);
// Whether a reply's code byte answers a request with this command code: the
// scales OR it with 0x20 or with 0x80.
inline bool IsReplyCode(uint8_t reply, uint8_t code) {
    return reply == static_cast<uint8_t>(code | 0x20) || reply == static_cast<uint8_t>(code | 0x80);
}

// The address byte: scale + 0x80 in mode 'S'.
uint8_t AddressByte(const CommandContext& cx);

// Frame bytes that need an escape on the line.
inline bool NeedsEscape(uint8_t b) { return b >= 0x7C && b <= 0x7F; }

constexpr uint8_t kFrameStart = 0x7C;  // '|'
constexpr uint8_t kFrameEnd = 0x7D;    // '}'
constexpr uint8_t kEscape = 0x7E;      // '~'
constexpr int kPasswordCode = 'O';

// SPDX-License-Identifier: MIT
// Gateway frames: printable ASCII between STX and ETX, numbers as fixed-width
// decimal digits, two decimal check digits at the end of every frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;

// Frame lengths, the zero byte behind the ETX not counted.
constexpr int kVandRequestLength = 27;
constexpr int kVandPasswordLength = 16;
constexpr int kVandSpecialLength = 17;
constexpr int kVandLabelLength = 18;  // plus the text of a write
constexpr int kVandEndFrameLength = 7;
// A line frame goes out as 11 bytes: STX, eight characters, ETX and a zero.
constexpr int kVandLineFrameLength = 11;

// The longest text of a label or logo write that fits bufOrd with its frame
// and terminating zero.
constexpr int kMaxVandLabelText = kOrderBufferSize - kVandLabelLength - 1;
// A write line of this many characters or more goes out as the end frame.
constexpr int kMaxVandRecordLine = 114;

// value as exactly width characters: its decimal form, padded on the left
// with '0', or its last width characters when longer. No terminator.
void PadDecimal(char* dest, int32_t value, int width);
// The sum of frame[first..last] modulo 100 as two digits at dest.
void VandChecksum(char* dest, const uint8_t* frame, int first, int last);

// Each builds its frame into out (bufOrd, kOrderBufferSize bytes) with a zero
// behind the ETX and returns its length.
int BuildVandRequest(const CommandContext& cx, uint8_t* out);
// 'O' (password, from the first six characters of pBuffer; missing ones go
// out as '0'), or 'H', 'J', 'j'. A password for a scale above 10 and a 'H'
// value are first set to 0 in the context, as the box expects.
int BuildVandSpecial(CommandContext& cx, uint8_t* out);
// 'K' (label read) without text, 'L' with text: the text less its line end
// (a final CR LF). Returns 0, building nothing, when the text is longer than
// kMaxVandLabelText.
int BuildVandLabel(const CommandContext& cx, uint8_t* out, const char* text);
// The record frame of one write line: the n characters of line (0 < n <
// kMaxVandRecordLine), its text fields converted to the scale's code page,
// the line end end[0..1], check digits over the line and ETX.
int BuildVandRecordFrame(const CommandContext& cx, uint8_t* out, const char* line, int n, const char* end);
// STX EOT CR LF "04" ETX: the end of a write.
int BuildVandEndFrame(uint8_t* out);
// "E0000" and the letter, check digits, between STX and ETX, and a zero.
int BuildVandLineFrame(uint8_t* out, char letter);

// The text fields of the command's layout in a received record line of
// length bytes, OEM to ANSI in place.
void VandFieldsToAnsi(CommandContext& cx, char* line, int length);
// The text fields of an outgoing record frame (STX at 0) of length bytes,
// ANSI to OEM in place.
void VandFieldsToOem(const CommandContext& cx, uint8_t* frame, int length);

// Whether frame (STX at 0, length bytes, ETX last) carries the check digits
// of bytes first..last just before its ETX.
bool VandCheckDigitsOk(const uint8_t* frame, int first, int last, int checkAt);

// What a frame from the box between STX and ETX (body, n bytes) says about a
// special frame of BuildVandSpecial (frame, length bytes) sent in mode. The
// box answers 'b', the frame's code letter and the scale it named (two
// digits), and check digits over those four.
enum class SpecialAnswer {
    Ours,         // the answer to this frame
    OtherScale,   // its command, for another scale
    OtherFrame,   // an answer to another command
    Spoiled,      // the shape of an answer with wrong check digits
};
SpecialAnswer JudgeSpecialAnswer(const uint8_t* frame, int length, int32_t mode, const uint8_t* body, int n);

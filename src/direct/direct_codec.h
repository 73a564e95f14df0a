// Direct request frames: headers, checksum and byte stuffing.
#pragma once

#include <cstdint>

#include "core/command_context.h"

uint8_t Checksum(const uint8_t* bytes, int n);
// Frame of the n request bytes and the checksum at request[n]; returns its length.
int StuffFrame(uint8_t* out, const uint8_t* request, int n);
// Largest frame StuffFrame can make of n request bytes.
constexpr int StuffedRoom(int n) { return 2 + 2 * (n + 1) + 1; }

// Each writes its header into out and returns its length. deviceType selects
// the Scale-Converter variant of the special header.
int BuildRecordHeader(CommandContext& cx, uint8_t* out);
int BuildSpecialHeader(const CommandContext& cx, int deviceType, uint8_t* out);
int BuildLabelHeader(CommandContext& cx, uint8_t* out);
int BuildLabelWriteHeader(CommandContext& cx, uint8_t* out);
int BuildNoAnswerFrame(const CommandContext& cx, uint8_t* out);

// The address byte: scale + 0x80 in mode 'S'.
uint8_t AddressByte(const CommandContext& cx);

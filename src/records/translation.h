// Record <-> text line translation, driven by the layout of the command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"

// Result codes of the translations beyond those of the write flow.
constexpr int32_t kTranslateNoLayout = -1;

// Appends the reply in bufResp (frame offsets) as one text line at out:
// the line, CR LF and a NUL. Returns the characters written, NUL excluded.
// replyLength bounds what is read of the reply; bytes past it read as zero.
int32_t TraduccioBAL2PC(CommandContext& cx, const uint8_t* reply, int replyLength, char* out);

// Turns one text line into the outgoing record at record (bufOrd). Returns 0
// when the line is not for this command, otherwise nRecLen. lineLength bounds
// what is read of the line; characters past it read as NUL.
int32_t TraduccioPC2BAL(CommandContext& cx, const char* line, size_t lineLength, uint8_t* record);

void ByteToHex(char* out, uint8_t b);
uint8_t HexToByte(char high, char low);
void OemFieldToAnsi(CommandContext& cx, const uint8_t* src, char* dst, int n);
void AnsiFieldToOem(const char* src, uint8_t* dst, int n);

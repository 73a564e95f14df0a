// SPDX-License-Identifier: MIT
// Record <-> text line translation, driven by the layout of the command.
//
// The text line is the library's file format on the PC side:
//
//   mode, blank, scale (two digits), blank, record number (zero-padded to the
//   layout's width W), blank, the fields separated by single blanks, CR LF.
//
// Both directions are bounded: nothing is read past the length given, nothing
// is written outside the record area (kOrderBufferSize bytes) or past the line
// that the layout describes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"

// Result codes of the translations beyond those of the write flow.
constexpr int32_t kTranslateNoLayout = -1;
// A line for this command whose PLU selector does not fit its byte: nothing
// is translated, and the write stops.
constexpr int32_t kTranslateOutOfRange = -2;
// A line for this command that ends (at its line end) before the last field
// its layout takes: nothing is to be sent, and the write stops.
constexpr int32_t kTranslateShortLine = -3;

// Appends the reply in bufResp (frame offsets) as one text line at out:
// the line, CR LF and a NUL. Returns the characters written, NUL excluded.
// replyLength bounds what is read of the reply; bytes past it read as zero.
//
// - reply must hold replyLength bytes; a length above kRxBufferSize (the size
//   of bufResp) is taken as kRxBufferSize, a negative one (or a null reply) as
//   0, so every field reads as zero bytes.
// - out receives at most kMaxLineChars + 1 characters for a built-in layout.
//   A null out writes nothing and returns 0.
// - Without a layout (pLayout null: FDebug, whose slot is empty) the reply is
//   not interpreted: the line is the header for record number bytes 6 and 7
//   (width 0), e.g. "S 05 0 ", followed by the frame's bytes from offset 2 up
//   to replyLength - 3 (header and data; the checksum and the closing brace
//   are left out) as uppercase hexadecimal pairs without blanks, then CR LF.
//   Such a line holds at most 2 * replyLength + 20 characters.
int32_t TraduccioBAL2PC(CommandContext& cx, const uint8_t* reply, int replyLength, char* out);

// Longest line (CR LF included) that a built-in layout produces.
constexpr int kMaxLineChars = 160;

// Turns one text line into the outgoing record at record (bufOrd). Returns 0
// when the line is not for this command, otherwise nRecLen. lineLength bounds
// what is read of the line; characters past it read as NUL.
//
// record must hold kOrderBufferSize bytes. When the line is accepted, bytes 4
// up to the larger of kRecordAreaBytes and nRecLen are cleared first, so bytes
// that no entry covers (and bytes that only combining codes address) go out as
// zero rather than as what an earlier command left there. A refused line
// leaves the record area untouched.
//
// Outcomes for input that is not a well-formed line (none is an error; the
// write flow checks the line length itself):
//
//   input                                   result
//   ------------------------------------    --------------------------------
//   no layout (pLayout null), null record   0, nothing written
//   empty line, null line                   0 (the first character reads as
//                                           NUL, which is not the mode)
//   first character not cMode ('s' too)     0
//   scale or record number with non-digits  the number ends at the first
//                                           non-digit (none: 0), then the
//                                           scale and range checks decide
//   scale or record number too long         clamped to the 32-bit range, then
//                                           the checks decide (a clamped scale
//                                           never matches a real one)
//   line shorter than the layout, line      characters past lineLength read
//   ending in CR without LF, no terminator  as NUL: hexadecimal, digit and
//   at the end of the buffer                bit fields give 0, text and raw
//                                           fields NUL bytes; nRecLen
//   non-hexadecimal characters in a hex     HexToByte's rule, per character
//   field                                   (e.g. "zz" gives 0x33); nRecLen
//   non-digits in a code-15 field           the two characters as a decimal
//                                           number (leading blanks and sign
//                                           allowed, "AB" gives 0), stored
//                                           modulo 256; nRecLen
//   PLU selector form (9 at position 12)     kTranslateOutOfRange when the
//   with a selector outside 0 to 255        selector does not fit its byte
//   record number wider than W, text        fields are read at their fixed
//   longer than its field, extra fields     positions, so they shift; text
//                                           past the layout is ignored; nRecLen
int32_t TraduccioPC2BAL(CommandContext& cx, const char* line, size_t lineLength, uint8_t* record);

// Two uppercase hexadecimal characters for b, high half first.
void ByteToHex(char* out, uint8_t b);
// The scale's lenient reading: 7 is taken off a character above '9' and the
// low four bits are kept, so 'a' to 'f' work as 'A' to 'F'; nothing is checked.
uint8_t HexToByte(char high, char low);
// n bytes of OEM text to n ANSI characters: bytes below 0x20 become blanks
// first. No terminator is written. src and dst may be the same area. cx is
// the command whose field is converted; the scratch copy is local, so the
// conversion never disturbs a line held in the context.
void OemFieldToAnsi(CommandContext& cx, const uint8_t* src, char* dst, int n);
// n ANSI characters to n OEM bytes, nothing replaced. src and dst may be the
// same area.
void AnsiFieldToOem(const char* src, uint8_t* dst, int n);

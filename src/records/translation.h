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
// A line for this command with a character that does not fit where it
// stands (a letter in a price, a bit field of 2, a field wider than its
// width): nothing is to be sent, and the write stops.
constexpr int32_t kTranslateBadField = -4;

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
// when the line is not for this command, nRecLen when it goes out, or a
// refusal (below). lineLength bounds what is read of the line; characters
// past it read as NUL.
//
// A line goes out only in the form a read gives it (scale-to-PC above), so
// that every line a read produces is taken back unchanged and nothing else
// reaches the scale as some other number: the scale number in two digits;
// the record number in at least the layout's width W (one digit for W = 0),
// a wider number whole, as a read writes it; then each field behind one
// blank (none behind a joining field), its zeros as '0' characters and its
// characters of its kind:
//
//   code                    characters
//   ----------------------  ---------------------------------------------
//   0, 6 (hexadecimal)      2 per byte, 0-9, A-F or a-f (0 joining: 2)
//   9                       2: 0-3, then 0-9, A-F or a-f (the low four bits
//                           as written: 2A gives 0x2A)
//   15                      2 decimal digits per byte
//   1 (text)                its length, none below 0x20
//   14 (raw)                its length, any byte
//   2, 7, 8, 11, 17         1: 0 or 1; code 2 in a PLU line '9' for the
//                           selector form (code 17 may be left out there)
//   4, 10, 12, 13           1: 0-3; code 12 in the selector form a digit
//                           or a character from 'A' on, code 4 (the
//                           selector) such a character or decimal digits
//   3                       1: 0-7
//   16                      its zeros; as the last field, a line without
//                           them carries nothing more for the record
//
// and nothing but blanks behind the last field. Read-only codes (6, 8, 13)
// are checked and carry nothing to the scale.
//
// record must hold kOrderBufferSize bytes. When the line goes out, bytes 4
// up to the larger of kRecordAreaBytes and nRecLen are cleared first, so bytes
// that no entry covers (and bytes that only combining codes address) go out as
// zero rather than as what an earlier command left there. A line that does
// not go out leaves the record area untouched; after a refusal nPos holds the
// column (from 0) where the line stopped fitting.
//
//   input                                   result
//   ------------------------------------    --------------------------------
//   no layout (pLayout null), null record   0, nothing written
//   empty line, null line                   0 (the first character reads as
//                                           NUL, which is not the mode)
//   first character not cMode ('s' too)     0
//   scale or record number that does not    0; the numbers are read as the C
//   match (read up to their first non-      runtime reads them, clamped to
//   digit) or lies outside the range        32 bits
//   PLU selector form (9 first) with a      kTranslateOutOfRange
//   selector outside 0 to 255
//   line that ends (at its line end)        kTranslateShortLine
//   before a field its record takes
//   any character that does not fit: in    kTranslateBadField
//   the header, a field, a zero, a blank
//   between fields, behind the last field
int32_t TraduccioPC2BAL(CommandContext& cx, const char* line, size_t lineLength, uint8_t* record);

// What TraduccioPC2BAL would return for the line, with nothing written and
// the context left as it is: for flows that send the line as text.
int32_t CheckWriteLine(const CommandContext& cx, const char* line, size_t lineLength);

// Where a field stands in a line: its first character and the one behind it.
struct FieldSpan {
    size_t at;
    size_t end;
};

// Checks a line as a write of the layout (to file number file, records of
// recLen bytes) takes it, for the line's own mode ('S' or 'T'), scale and
// record (0-65535): what TraduccioPC2BAL would return, with kTranslateBadField
// for another mode or record number. spans (spanCount of them, when not null)
// receive where the fields stand as the write read them: mode, scale,
// record, then one for each entry; a field the line leaves out (a PLU's bit 3
// in the selector form, trailing zeros) stands empty, and one the walk did
// not reach at the line's end. After a refusal *field is the field it stopped
// at: the field whose characters do not fit, or that a line ending early
// leaves out, or the field before a missing blank (it is too wide).
int32_t CheckLineFields(const RecordLayout& layout, int32_t file, int32_t recLen, const char* line, size_t lineLength,
                        FieldSpan* spans, size_t spanCount, size_t* field);

// Whether the line names this command's mode, scale and a record of its
// range, as TraduccioPC2BAL judges them before it translates a line.
bool LineForCommand(const CommandContext& cx, const char* line, size_t lineLength);

// The result code of a refusal of TraduccioPC2BAL (VANDDLL_E_RANGE,
// VANDDLL_E_SHORT_LINE, VANDDLL_E_BAD_FIELD); 0 for any other result.
int32_t RefusalCode(int32_t translated);

// Two uppercase hexadecimal characters for b, high half first.
void ByteToHex(char* out, uint8_t b);
// The scale's lenient reading: 7 is taken off a character above '9' and the
// low four bits are kept, so 'a' to 'f' work as 'A' to 'F'; nothing is
// checked here (TraduccioPC2BAL checks the characters first).
uint8_t HexToByte(char high, char low);
// n bytes of OEM text to n ANSI characters: bytes below 0x20 become blanks
// first. No terminator is written. src and dst may be the same area. cx is
// the command whose field is converted; the scratch copy is local, so the
// conversion never disturbs a line held in the context.
void OemFieldToAnsi(CommandContext& cx, const uint8_t* src, char* dst, int n);
// n ANSI characters to n OEM bytes, nothing replaced. src and dst may be the
// same area.
void AnsiFieldToOem(const char* src, uint8_t* dst, int n);

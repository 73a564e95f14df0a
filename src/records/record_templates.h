// SPDX-License-Identifier: MIT
// The built-in text lines that clear or delete records without any text
// from the caller. Each is the line the scale-to-PC translation writes for a
// record of zeros under the layout its operation writes with; the mode, the
// scale and the record number are patched in before each command.
#pragma once

#include <cstdint>

enum class ClearLine {
    Totals,          // clrvnx, layout 30
    ListZero,        // clrmerm, clrcmd with flag 0: last field 00
    ListNinetyNine,  // clrmerm, clrcmd with any other flag: last field 99
    PluDelete,       // delplu, written with layout 59
};

// Room for the longest template with its CR LF and terminator.
constexpr int kClearLineRoom = 128;

// Where the record number stands in the list and PLU lines, and its width.
constexpr int kListRecordAt = 5;
constexpr int kListRecordWidth = 2;
constexpr int kPluRecordAt = 5;
constexpr int kPluRecordWidth = 6;

// The scale number has two digits in the line; a larger one (or a negative
// one) would make the translation refuse the line, so the templates carry
// only these.
constexpr int32_t kLastLineScale = 99;

// The template into out (kClearLineRoom bytes), with 'T' at character 0 for
// mode 'T' or 't' and 'S' otherwise, and the last two digits of scale at
// characters 2 and 3.
void CopyClearLine(ClearLine which, int32_t mode, int32_t scale, char* out);
// The last width decimal digits of value (placed behind '0' characters) at
// characters at .. at + width - 1. value is not negative.
void PatchLineNumber(char* line, int at, int width, int32_t value);
// The selector form of the PLU delete line: "0 0" at characters 12 to 14 for
// selector 0, '9' and the digit of a selector 1 to 9 otherwise.
void PatchDeleteSelector(char* line, int32_t selector);

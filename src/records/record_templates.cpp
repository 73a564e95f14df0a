// SPDX-License-Identifier: MIT
#include "records/record_templates.h"

#include <cstring>

namespace {

const char kTotalsLine[] =
    "S 00 0000 0000000000 0000000000 0000 0 00 00000000 0000 000000 000000 000000 00 00 00 00 00 0000 000000 0 00 "
    "0000\r\n";
const char kListZeroLine[] = "S 00 00 0000 000000000000 00 000000 00 00\r\n";
const char kListNinetyNineLine[] = "S 00 00 0000 000000000000 00 000000 00 99\r\n";
const char kPluDeleteLine[] = "S 00 000000 0 0                          000000 00 00000000 0 0 0 0\r\n";

// The size counts the terminator; the other templates are shorter, so this check covers them too.
static_assert(sizeof kTotalsLine <= kClearLineRoom, "the totals line fits its room");

constexpr int kModeAt = 0;
constexpr int kScaleAt = 2;
// The first two fields behind the six-digit record number: 5 + 6 + 1 = 12, then one character and
// a blank.
constexpr int kSelectorFormAt = 12;
constexpr int kSelectorAt = 14;

}  // namespace

// Overwrites the whole buffer, so the record number and the selector have to be patched in
// afterwards.
void CopyClearLine(ClearLine which, int32_t mode, int32_t scale, char* out) {
    const char* text = kTotalsLine;
    switch (which) {
        case ClearLine::Totals: text = kTotalsLine; break;
        case ClearLine::ListZero: text = kListZeroLine; break;
        case ClearLine::ListNinetyNine: text = kListNinetyNineLine; break;
        case ClearLine::PluDelete: text = kPluDeleteLine; break;
    }
    // The copy below leaves out the terminator; this fill supplies it.
    std::memset(out, 0, kClearLineRoom);
    std::memcpy(out, text, std::strlen(text));
    out[kModeAt] = (mode == 'T' || mode == 't') ? 'T' : 'S';
    PatchLineNumber(out, kScaleAt, 2, scale);
}

void PatchLineNumber(char* line, int at, int width, int32_t value) {
    // Digits are set from the right and higher ones are dropped: 123 in width 2 gives 23, 42 in
    // width 6 gives 000042. A negative value counts as 0.
    uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
    for (int i = width - 1; i >= 0; --i) {
        line[at + i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

void PatchDeleteSelector(char* line, int32_t selector) {
    // Resetting both characters first clears the selector of an earlier command; a selector
    // outside 1 to 9 keeps this form.
    line[kSelectorFormAt] = '0';
    line[kSelectorAt] = '0';
    if (selector >= 1 && selector <= 9) {
        line[kSelectorFormAt] = '9';
        line[kSelectorAt] = static_cast<char>('0' + selector);
    }
}

// SPDX-License-Identifier: MIT
#include "records/record_layout.h"

namespace {

// Every list below closes with this entry. A RecordLayout carries no entry count, so a walk such
// as the one in Describe stops only at this code and would run past a list that lacked it.
constexpr LayoutEntry kEnd = {FldEnd, 0, 0, 0};

// Text records of 24 characters: article groups, families, messages and the like.
constexpr LayoutEntry kText24[] = {{FldText, 0, 9, 24}, kEnd};

// Entries stand in text order, not byte order, and kPluNames pairs with them by index, so moving
// one here shifts the field names. Byte 40 is shared by five entries and byte 36 by two, each
// taking its own bits.
constexpr LayoutEntry kPlu[] = {
    {FldBit7First, 0, 40, 1}, {FldBits45, 0, 40, 1}, {FldText, 0, 9, 24},  {FldHex, 0, 33, 3},
    {FldLow6, 0, 36, 1},      {FldHex, 2, 37, 3},    {FldBits67, 0, 36, 1}, {FldBit0, 0, 40, 1},
    {FldBits12, 0, 40, 1},    {FldBit3, 0, 40, 1},   kEnd};

constexpr LayoutEntry kHex36[] = {{FldHex, 0, 9, 36}, kEnd};

// Length 0 on the first entry joins it to the next without a blank. Two zeros, the low six bits of
// byte 9 and byte 10 make one six-digit field: 0x12 and 0x34 read as 001234. Bit 7 of byte 9
// follows as a field of its own.
constexpr LayoutEntry kPluDepartment[] = {{FldLow6, 2, 9, 0}, {FldHex, 0, 10, 1}, {FldBit7, 0, 9, 1}, kEnd};

// The two FldZeros entries take up 8 and 10 characters of the line but stand for no record bytes.
// The other entries cover bytes 9 to 42 without a gap, though the line shows them in a different
// order.
constexpr LayoutEntry kSalesTotals[] = {
    {FldHex, 2, 9, 4},         {FldHex, 2, 13, 5},  {FldHexReadOnly, 2, 28, 5}, {FldHex, 2, 33, 2},
    {FldZeros, 0, 0, 8},       {FldZeros, 0, 0, 10}, {FldHexReadOnly, 2, 18, 5}, {FldHexReadOnly, 2, 23, 5},
    {FldHex, 2, 35, 4},        {FldHex, 2, 39, 4},  kEnd};

constexpr LayoutEntry kPluTotals[] = {{FldHex, 2, 9, 4},  {FldHexReadOnly, 2, 16, 4}, {FldHex, 2, 20, 2},
                                      {FldHex, 0, 13, 3}, {FldHexReadOnly, 0, 22, 4}, kEnd};

// Byte 9 appears three times: its low six bits, bit 7 and the read-only bit 6.
constexpr LayoutEntry kDirectory[] = {{FldLow6, 0, 9, 1},        {FldHex, 0, 10, 1}, {FldHex, 0, 11, 2},
                                      {FldHexReadOnly, 2, 13, 5}, {FldBit7, 0, 9, 1}, {FldBit6ReadOnly, 0, 9, 1},
                                      kEnd};

constexpr LayoutEntry kHours[] = {{FldHex, 0, 9, 1},  {FldHex, 0, 10, 1},         {FldHex, 0, 11, 1},
                                  {FldHex, 0, 12, 2}, {FldHexReadOnly, 1, 14, 5}, kEnd};

constexpr LayoutEntry kHex33[] = {{FldHex, 0, 9, 33}, kEnd};
constexpr LayoutEntry kHex9[] = {{FldHex, 0, 9, 9}, kEnd};
constexpr LayoutEntry kHex14[] = {{FldHex, 0, 9, 14}, kEnd};
constexpr LayoutEntry kText12[] = {{FldText, 0, 9, 12}, kEnd};

// With its 20 entries and the three header fields a line has 23 of the kMaxRecordFields 24 fields;
// Describe would drop a 22nd entry. The widths must agree with kTotalsLine in
// record_templates.cpp: the first entry, for instance, is 2 zeros and 4 bytes, thus 10 characters.
constexpr LayoutEntry kTotals[] = {
    {FldHex, 2, 9, 4},  {FldHex, 2, 13, 4}, {FldHex, 2, 17, 1}, {FldBit7, 0, 18, 1}, {FldBits67, 1, 18, 1},
    {FldHex, 0, 29, 4}, {FldHex, 0, 22, 2}, {FldHex, 2, 24, 2}, {FldHex, 0, 26, 3},  {FldHex, 2, 20, 2},
    {FldHex, 0, 33, 1}, {FldHex, 0, 35, 1}, {FldHex, 0, 36, 1}, {FldHex, 0, 37, 1},  {FldHex, 0, 38, 1},
    {FldHex, 0, 39, 2}, {FldHex, 0, 41, 3}, {FldBit7, 0, 34, 1}, {FldLow6, 0, 34, 1}, {FldHex, 0, 44, 2},
    kEnd};

// The text entry of length 0 is only its two zeros, with a blank behind them, unlike a FldLow6 of
// length 0, which joins the next field.
constexpr LayoutEntry kOperatorTotals[] = {
    {FldText, 2, 9, 0},  {FldHex, 0, 10, 1}, {FldLow3, 0, 9, 1},           {FldHex, 2, 11, 3},
    {FldHex, 2, 14, 3},  {FldHex, 4, 17, 3}, {FldHex, 2, 20, 2},           {FldBit7, 0, 9, 1},
    {FldBits45ReadOnly, 0, 9, 1}, {FldBit6ReadOnly, 0, 9, 1}, {FldHex, 0, 22, 3}, kEnd};

constexpr LayoutEntry kHex2[] = {{FldHex, 0, 9, 2}, kEnd};
constexpr LayoutEntry kRaw24[] = {{FldRaw, 0, 9, 24}, kEnd};
constexpr LayoutEntry kText16[] = {{FldText, 0, 9, 16}, kEnd};

// The list templates in record_templates.cpp have these six widths, 4, 12, 2, 6, 2 and 2
// characters; their closing 00 or 99 is the byte at offset 22.
constexpr LayoutEntry kCommands[] = {{FldHex, 0, 9, 2},  {FldHex, 0, 11, 6}, {FldHex, 0, 17, 1},
                                     {FldHex, 0, 18, 3}, {FldHex, 0, 21, 1}, {FldHex, 0, 22, 1}, kEnd};

constexpr LayoutEntry kRaw32[] = {{FldRaw, 0, 9, 32}, kEnd};
constexpr LayoutEntry kEpld[] = {{FldHex, 0, 10, 3}, {FldLow3, 0, 9, 1}, kEnd};
constexpr LayoutEntry kHex3[] = {{FldHex, 0, 9, 3}, kEnd};

// FldDec2 makes the one-byte fields decimal without an entry in a name table. Only the text field
// has a name there, so the others are called field2 and so on.
constexpr LayoutEntry kLots[] = {
    {FldText, 0, 9, 8},  {FldDec2, 0, 17, 1}, {FldDec2, 0, 18, 1}, {FldDec2, 0, 19, 1},
    {FldDec2, 0, 20, 1}, {FldHex, 0, 21, 3},  {FldHex, 0, 24, 3},  {FldDec2, 0, 27, 1},
    {FldDec2, 0, 28, 1}, {FldDec2, 0, 29, 1}, {FldDec2, 0, 30, 1}, {FldDec2, 0, 31, 1}, kEnd};

constexpr LayoutEntry kText14[] = {{FldText, 0, 9, 14}, kEnd};
// This entry sets kRecordAreaBytes: 9 - 2 + 40 = 47. An entry reaching further needs that constant
// raised as well.
constexpr LayoutEntry kPluDelete[] = {{FldZeros, 0, 9, 40}, kEnd};

constexpr RecordLayout layout(uint8_t width, const LayoutEntry* entries) { return RecordLayout{width, entries}; }

constexpr RecordLayout kText24W2 = layout(2, kText24);
constexpr RecordLayout kPluW6 = layout(6, kPlu);
constexpr RecordLayout kHex36W4 = layout(4, kHex36);
constexpr RecordLayout kPluDepartmentW4 = layout(4, kPluDepartment);
constexpr RecordLayout kSalesTotalsW2 = layout(2, kSalesTotals);
constexpr RecordLayout kPluTotalsW6 = layout(6, kPluTotals);
constexpr RecordLayout kDirectoryW2 = layout(2, kDirectory);
constexpr RecordLayout kHoursW2 = layout(2, kHours);
constexpr RecordLayout kHex33W4 = layout(4, kHex33);
constexpr RecordLayout kHex9W4 = layout(4, kHex9);
// Width 0 leaves the record number unpadded, so the fields move with it. Describe counts one digit
// and puts the first field at column 7 (5 + 1 + 1); record 12 puts it at 8.
constexpr RecordLayout kHex14W0 = layout(0, kHex14);
constexpr RecordLayout kText12W2 = layout(2, kText12);
constexpr RecordLayout kTotalsW4 = layout(4, kTotals);
constexpr RecordLayout kOperatorTotalsW4 = layout(4, kOperatorTotals);
constexpr RecordLayout kHex2W2 = layout(2, kHex2);
constexpr RecordLayout kRaw24W0 = layout(0, kRaw24);
constexpr RecordLayout kText16W2 = layout(2, kText16);
constexpr RecordLayout kCommandsW2 = layout(2, kCommands);
constexpr RecordLayout kRaw32W0 = layout(0, kRaw32);
constexpr RecordLayout kEpldW4 = layout(4, kEpld);
constexpr RecordLayout kHex3W6 = layout(6, kHex3);
constexpr RecordLayout kLotsW2 = layout(2, kLots);
constexpr RecordLayout kText14W2 = layout(2, kText14);
constexpr RecordLayout kPluDeleteW6 = layout(6, kPluDelete);
// The same 32 bytes as kRaw32W0, but the four-digit number fixes their start at column 10.
constexpr RecordLayout kRaw32W4 = layout(4, kRaw32);

}  // namespace

// The index is the layout number that kLayoutNames and kPluLayout also use, so an entry must keep
// its slot and an unused slot must stay as nullptr. A change to a shared layout reaches each slot
// that points to it.
const RecordLayout* const RecordLayouts[kLayoutSlots] = {
    /*  0 */ &kText24W2,
    /*  1 */ &kPluW6,
    /*  2 */ &kText24W2,
    /*  3 */ &kHex36W4,
    /*  4 */ &kPluDepartmentW4,
    /*  5 */ nullptr,
    /*  6 */ nullptr,
    /*  7 */ &kSalesTotalsW2,
    /*  8 */ &kPluTotalsW6,
    /*  9 */ &kDirectoryW2,
    /* 10 */ &kHoursW2,
    /* 11 */ &kHex33W4,
    /* 12 */ nullptr,
    /* 13 */ nullptr,
    /* 14 */ nullptr,
    /* 15 */ nullptr,
    /* 16 */ nullptr,
    /* 17 */ nullptr,
    /* 18 */ nullptr,
    /* 19 */ nullptr,
    /* 20 */ &kHex9W4,
    /* 21 */ &kHex14W0,
    /* 22 */ nullptr,
    /* 23 */ nullptr,
    /* 24 */ &kHex33W4,
    /* 25 */ &kHex33W4,
    /* 26 */ &kHex33W4,
    /* 27 */ &kHex36W4,
    /* 28 */ &kText12W2,
    /* 29 */ nullptr,
    /* 30 */ &kTotalsW4,
    /* 31 */ &kOperatorTotalsW4,
    /* 32 */ nullptr,
    /* 33 */ &kHex2W2,
    /* 34 */ &kText24W2,
    /* 35 */ &kText24W2,
    /* 36 */ &kText24W2,
    /* 37 */ &kHex33W4,
    /* 38 */ &kRaw24W0,
    /* 39 */ &kRaw24W0,
    /* 40 */ &kText24W2,
    /* 41 */ nullptr,
    /* 42 */ &kHex33W4,
    /* 43 */ nullptr,
    /* 44 */ nullptr,
    /* 45 */ &kText16W2,
    /* 46 */ &kCommandsW2,
    /* 47 */ &kRaw32W0,
    /* 48 */ &kCommandsW2,
    /* 49 */ &kEpldW4,
    /* 50 */ &kHex3W6,
    /* 51 */ &kLotsW2,
    /* 52 */ &kText14W2,
    /* 53 */ &kText12W2,
    /* 54 */ &kText12W2,
    /* 55 */ &kText12W2,
    /* 56 */ &kText12W2,
    /* 57 */ nullptr,
    /* 58 */ nullptr,
    /* 59 */ &kPluDeleteW6,
    /* 60 */ nullptr,
    /* 61 */ nullptr,
    /* 62 */ nullptr,
    /* 63 */ &kRaw32W4,
};

// FieldsOfLayout relies on this one check for both the range and the empty slots before it indexes
// its own table: 5 gives null as an empty slot, 64 as out of range.
const RecordLayout* FindRecordLayout(int number) {
    if (number < 0 || number >= kLayoutSlots) return nullptr;
    return RecordLayouts[number];
}

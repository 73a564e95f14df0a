// SPDX-License-Identifier: MIT
// Field lists of the scale's records, shared by both translations.
#pragma once

#include <cstdint>

enum FieldCode : uint8_t {
    FldHex = 0,
    FldText = 1,
    FldBit7First = 2,
    FldLow3 = 3,
    FldBits45 = 4,
    FldUnused5 = 5,
    FldHexReadOnly = 6,
    FldBit7 = 7,
    FldBit6ReadOnly = 8,
    FldLow6 = 9,
    FldBits67 = 10,
    FldBit0 = 11,
    FldBits12 = 12,
    FldBits45ReadOnly = 13,
    FldRaw = 14,
    FldDec2 = 15,
    FldZeros = 16,
    FldBit3 = 17,
    FldEnd = 255,
};

struct LayoutEntry {
    uint8_t code;
    uint8_t zeros;   // '0' characters written before the field
    uint8_t offset;  // in the reply frame; an outgoing record holds it two bytes earlier
    uint8_t length;
};

struct RecordLayout {
    uint8_t recordWidth;          // digits of the record number, 0 = as many as it has
    const LayoutEntry* entries;   // ends with code FldEnd
};

constexpr int kLayoutSlots = 64;

// Bytes of an outgoing record that the built-in layouts reach (offset - 2 +
// length of every entry, the PLU delete layout being the widest). The PC-to-
// scale translation clears at least this much of the record area.
constexpr int kRecordAreaBytes = 47;

// The built-in table: one layout per slot, nullptr for an empty slot. Several
// slots share one layout.
extern const RecordLayout* const RecordLayouts[kLayoutSlots];

// The layout in slot number, or nullptr for an empty slot or a number outside
// the table.
const RecordLayout* FindRecordLayout(int number);

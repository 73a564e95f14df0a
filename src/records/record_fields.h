// SPDX-License-Identifier: MIT
// The fields of a record's text line by name and kind: the built-in layouts
// say where each field stands; the names are what the library knows the
// fields to hold (the PLU record's), else their place in the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/record_layout.h"

enum class FieldKind : uint8_t {
    Text,     // characters, padded with blanks
    Decimal,  // decimal digits: a number
    Hex,      // hexadecimal digits, two a byte
    Digit,    // one character: a digit, or from 'A' on 10 and up
    SixBits,  // two characters: 0-3, then a hexadecimal digit (0-63)
    Raw,      // bytes as they are
    Zeros,    // '0' characters the record does not hold
};

struct RecordField {
    const char* name;
    FieldKind kind;
    unsigned column;  // from 0, in a line whose record number has its width's digits
    unsigned width;   // characters, zeros included
    unsigned zeros;   // leading characters that are always '0'
    bool writable;    // its characters reach the record when the line is written
    bool joinsNext;   // no blank behind it
};

// The most fields a built-in line has: mode, scale, record and the widest layout's.
constexpr size_t kMaxRecordFields = 24;

struct RecordFieldList {
    RecordField fields[kMaxRecordFields];
    size_t count;
    // The characters of a read's line without its CR LF, for a record number
    // of the layout's width (one digit when it has none).
    unsigned lineLength;
};

// The fields of a line of the layout in slot number: mode, scale and record
// first, then one for each entry. Null for an empty slot or a number outside
// the table. The lists are built once and never change.
const RecordFieldList* FieldsOfLayout(int number);

// Slot of the PLU record's layout, whose fields the library names.
constexpr int kPluLayout = 1;

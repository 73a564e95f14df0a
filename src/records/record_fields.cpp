// SPDX-License-Identifier: MIT
#include "records/record_fields.h"

#include <cstring>

namespace {

// A field's name, and whether its hexadecimal digits are in fact decimal
// ones (two digits a byte, as the scale keeps amounts).
struct FieldName {
    const char* name;
    bool decimal;
};

// The names the library gives, layout by layout, one for each entry in
// entry order. A layout not listed here, or a null name, gets names by
// place: "field1" for the first field behind the record number, and so on.
constexpr FieldName kPluNames[] = {
    {"flag_bit7", false}, {"flag_bits45", false}, {"name", false},         {"price", true},
    {"byte36_bits0to5", false}, {"code", true},   {"byte36_bits67", false}, {"flag_bit0", false},
    {"flag_bits12", false}, {"flag_bit3", false}};
constexpr FieldName kTextNames[] = {{"text", false}};
constexpr FieldName kVersionNames[] = {{"version", false}};
constexpr FieldName kDataNames[] = {{"data", false}};
constexpr FieldName kLotNames[] = {{"name", false}};

struct LayoutNames {
    int layout;
    const FieldName* names;
    size_t count;
};

template <size_t N>
constexpr LayoutNames Names(int layout, const FieldName (&names)[N]) {
    return LayoutNames{layout, names, N};
}

constexpr LayoutNames kLayoutNames[] = {
    Names(0, kTextNames),  Names(kPluLayout, kPluNames), Names(2, kTextNames),  Names(28, kTextNames),
    Names(34, kTextNames), Names(35, kTextNames),        Names(36, kTextNames), Names(38, kDataNames),
    Names(39, kDataNames), Names(40, kTextNames),        Names(45, kVersionNames), Names(47, kDataNames),
    Names(51, kLotNames),  Names(52, kTextNames),        Names(53, kTextNames), Names(54, kTextNames),
    Names(55, kTextNames), Names(56, kTextNames),        Names(63, kDataNames),
};

constexpr const char* kPlaceNames[kMaxRecordFields] = {
    "field1",  "field2",  "field3",  "field4",  "field5",  "field6",  "field7",  "field8",
    "field9",  "field10", "field11", "field12", "field13", "field14", "field15", "field16",
    "field17", "field18", "field19", "field20", "field21", "field22", "field23", "field24"};

const FieldName* NameOf(int layout, size_t entry) {
    for (const LayoutNames& l : kLayoutNames)
        if (l.layout == layout) return entry < l.count && l.names[entry].name != nullptr ? &l.names[entry] : nullptr;
    return nullptr;
}

// The kind, characters and writability of an entry's field, as a read
// writes it and a write takes it.
RecordField EntryField(const LayoutEntry& e) {
    RecordField f{};
    f.zeros = e.zeros;
    f.writable = true;
    unsigned chars = 0;
    switch (e.code) {
    case FldHexReadOnly:
        f.writable = false;
        [[fallthrough]];
    case FldHex:
        f.kind = FieldKind::Hex;
        chars = e.length == 0 ? 2 : 2u * e.length;
        f.joinsNext = e.length == 0;
        break;
    case FldText:
        // Of no length, the field is its zeros alone.
        f.kind = e.length == 0 ? FieldKind::Zeros : FieldKind::Text;
        f.writable = e.length != 0;
        chars = e.length;
        break;
    case FldBit6ReadOnly:
    case FldBits45ReadOnly:
        f.writable = false;
        [[fallthrough]];
    case FldBit7First:
    case FldLow3:
    case FldBits45:
    case FldBit7:
    case FldBits67:
    case FldBit0:
    case FldBits12:
    case FldBit3:
        f.kind = FieldKind::Digit;
        chars = 1;
        break;
    case FldLow6:
        f.kind = FieldKind::SixBits;
        chars = 2;
        f.joinsNext = e.length == 0;
        break;
    case FldRaw:
        f.kind = FieldKind::Raw;
        chars = e.length;
        break;
    case FldDec2:
        f.kind = FieldKind::Decimal;
        chars = 2u * e.length;
        break;
    case FldZeros:
        f.kind = FieldKind::Zeros;
        f.writable = false;
        chars = e.length;
        break;
    default:  // a code that stands for nothing
        f.kind = FieldKind::Zeros;
        f.writable = false;
        break;
    }
    f.width = f.zeros + chars;
    // Its zeros are the whole of a field of zeros.
    if (f.kind == FieldKind::Zeros) f.zeros = f.width;
    return f;
}

RecordFieldList Describe(int number, const RecordLayout& layout) {
    RecordFieldList list{};
    const unsigned recordWidth = layout.recordWidth > 0 ? layout.recordWidth : 1;
    list.fields[0] = RecordField{"mode", FieldKind::Text, 0, 1, 0, true, false};
    list.fields[1] = RecordField{"scale", FieldKind::Decimal, 2, 2, 0, true, false};
    list.fields[2] = RecordField{"record", FieldKind::Decimal, 5, recordWidth, 0, true, false};
    list.count = 3;
    unsigned column = 5 + recordWidth + 1;
    size_t entry = 0;
    for (const LayoutEntry* e = layout.entries; e->code != FldEnd && list.count < kMaxRecordFields; ++e, ++entry) {
        RecordField f = EntryField(*e);
        const FieldName* given = NameOf(number, entry);
        f.name = given != nullptr ? given->name : kPlaceNames[entry];
        if (given != nullptr && given->decimal && f.kind == FieldKind::Hex) f.kind = FieldKind::Decimal;
        f.column = column;
        column += f.width + (f.joinsNext || e[1].code == FldEnd ? 0 : 1);
        list.fields[list.count++] = f;
    }
    // Without entries the header's blank ends the line.
    list.lineLength = column;
    return list;
}

struct AllLists {
    RecordFieldList lists[kLayoutSlots];
    AllLists() {
        for (int i = 0; i < kLayoutSlots; ++i)
            if (RecordLayouts[i] != nullptr) lists[i] = Describe(i, *RecordLayouts[i]);
    }
};

}  // namespace

const RecordFieldList* FieldsOfLayout(int number) {
    if (FindRecordLayout(number) == nullptr) return nullptr;
    static const AllLists all;
    return &all.lists[number];
}

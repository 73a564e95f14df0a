// SPDX-License-Identifier: MIT
// The record fields of libvand as a caller meets them: lines a read gives
// are taken apart and built again unchanged, and a line or value that a
// write would refuse is refused with the field named.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vand.h"

namespace {

// Drives the record calls of vand.h as a caller would: one describes the layout of an operation,
// one splits a line into values, and one joins values into a line. Fields holds the description,
// and its Index turns a field name into a position that also serves the values array, since the
// two run in parallel. Lines as reads give them must survive the round trip unchanged. A bad line
// or value must yield its error code and the position of the field at fault.
struct Fields {
    const vand_field* list = nullptr;
    size_t count = 0;
    Fields(const char* op, int extra) { EXPECT_EQ(vand_record_fields(op, extra, &list, &count), VAND_OK) << op; }
    size_t Index(const char* name) const {
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(list[i].name, name) == 0) return i;
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
};

// One read line with the operation that gives it. For some operations extra chooses the layout, so
// it has to go to all three calls alike.
struct LineCase {
    const char* op;
    int extra;
    const char* line;
};

// Lines as reads give them: one for each kind of layout.
const LineCase kReadLines[] = {
    {"plr", 0, "S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1"},
    {"plw", 0, "T 12 065535 0 3 \xC4 la carte, 1 kg         999999 3F 00999999 3 0 3 1"},
    {"plr", 91, "S 05 000001 9 1                          000000 00 00000000 0 0 0 0"},
    {"plr", 91, "S 05 001234 9 2 APPLES                   001250 05 00000199 2 0 3 0"},
    {"car", 0, "S 05 01 FRUIT AND VEGETABLES    "},
    {"pldr", 0, "T 12 0015 00253C 1"},
    {"acvnr", 0, "S 05 01 0000000000 000000000000 000000000000 000000 00000000 0000000000 000000000000 000000000000 "
                 "0000000000 0000000000"},
    {"cdir", 0, "S 05 01 00 00 0000 000000000000 0 0"},
    {"totvnxr", 0, "S 05 0001 0000001334 0000000568 0004 1 02 00002501 0100 000000 004500 000011 01 00 00 00 00 0000 "
                   "000099 0 07 0002"},
    {"opvnxr", 0, "S 05 0001 00 00 0 00000000 00000000 0000000000 000000 0 0 0 000000"},
    {"Displayr", 0, "S 05 0 0000000000000000000000000000"},
    {"versiobal", 0, "S 05 00 SIM 1.00 VANDSIM"},
    {"tlotr", 0, "S 05 01 LOT 7    31 12 02 99 00ABCD 000000 00 00 00 00 55"},
    {"cfg", 4, "S 05 0000 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223"},
    {"bobw", 2, "S 05 01 BOB         "},
};

TEST(RecordFieldsApi, ReadLinesComeApartAndTogetherAgainUnchanged) {
    for (const LineCase& c : kReadLines) {
        SCOPED_TRACE(std::string(c.op) + ": " + c.line);
        const Fields f(c.op, c.extra);
        ASSERT_GT(f.count, 3u);
        std::vector<vand_field_value> values(f.count);
        // Starts at a value no layout here uses as a position; success has to set it to 0.
        size_t bad = 99;
        // A line may carry its CR LF, as a read delivers it. The ending belongs to no field.
        const std::string line = std::string(c.line) + "\r\n";
        // The values point into line rather than holding copies, so line has to outlive them.
        ASSERT_EQ(vand_split_record(c.op, c.extra, line.data(), line.size(), values.data(), f.count, &bad), VAND_OK)
            << "at " << f.list[bad].name;
        EXPECT_EQ(bad, 0u);
        // The fields lie where the description says (the record number has its width here).
        if (std::string(c.line).find(" 9 1 ") != 12) {
            for (size_t i = 0; i < f.count; ++i) {
                // Since text points into the caller's line, its distance from the start is the
                // column of the field.
                EXPECT_EQ(values[i].text - line.data(), static_cast<std::ptrdiff_t>(f.list[i].column)) << f.list[i].name;
                EXPECT_EQ(values[i].length, f.list[i].width) << f.list[i].name;
            }
        }
        char out[200];
        size_t needed = 0;
        ASSERT_EQ(vand_join_record(c.op, c.extra, values.data(), f.count, out, sizeof out, &needed, &bad), VAND_OK)
            << "at " << f.list[bad].name;
        EXPECT_STREQ(out, c.line);
        // The size needed includes the terminator.
        EXPECT_EQ(needed, std::strlen(c.line) + 1);
        // The same line from the numbers alone.
        for (size_t i = 0; i < f.count; ++i) {
            const vand_field_kind k = f.list[i].kind;
            // A null text tells the join to format the number instead. The other kinds have no
            // such form here and keep their text.
            if (k == VAND_FIELD_DECIMAL || k == VAND_FIELD_DIGIT || k == VAND_FIELD_SIX_BITS) values[i].text = nullptr;
        }
        ASSERT_EQ(vand_join_record(c.op, c.extra, values.data(), f.count, out, sizeof out, &needed, &bad), VAND_OK)
            << "at " << f.list[bad].name;
        // Numbers are padded back to the width of their field, so 1250 becomes 001250 again.
        EXPECT_STREQ(out, c.line);
    }
}

TEST(RecordFieldsApi, ThePluLineByName) {
    const Fields f("plr", 0);
    const char line[] = "S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1";
    std::vector<vand_field_value> v(f.count);
    ASSERT_EQ(vand_split_record("plr", 0, line, sizeof line - 1, v.data(), f.count, nullptr), VAND_OK);
    EXPECT_EQ(f.list[f.Index("price")].kind, VAND_FIELD_DECIMAL);
    // The number is the field's decimal value without its leading zeros, 001250 here.
    EXPECT_EQ(v[f.Index("price")].number, 1250u);
    EXPECT_EQ(v[f.Index("code")].number, 199u);
    EXPECT_EQ(v[f.Index("record")].number, 1u);
    EXPECT_EQ(v[f.Index("scale")].number, 5u);
    EXPECT_EQ(v[f.Index("byte36_bits0to5")].number, 5u);
    EXPECT_EQ(v[f.Index("byte36_bits67")].number, 2u);
    // A text field comes with its padding: the length is the full width of 24, not that of the
    // word.
    EXPECT_EQ(std::string(v[f.Index("name")].text, v[f.Index("name")].length), "APPLES                  ");
    // A new price and name, given as values: the rest as read.
    v[f.Index("price")] = vand_field_value{nullptr, 0, 1300};
    // A text shorter than its field is filled up with spaces by the join.
    v[f.Index("name")] = vand_field_value{"PEARS", 5, 0};
    // Six-bit fields are written as two hex digits, so 43 appears as 2B.
    v[f.Index("byte36_bits0to5")] = vand_field_value{nullptr, 0, 43};
    v[f.Index("record")] = vand_field_value{nullptr, 0, 70};
    char out[100];
    // Values split from a plr line can go straight into plw, because the two share one layout.
    ASSERT_EQ(vand_join_record("plw", 0, v.data(), f.count, out, sizeof out, nullptr, nullptr), VAND_OK);
    EXPECT_STREQ(out, "S 05 000070 1 1 PEARS                    001300 2B 00000199 2 1 1 1");
    // Too small a buffer says how much it needs, and writes nothing.
    size_t needed = 0;
    out[0] = 'x';
    EXPECT_EQ(vand_join_record("plw", 0, v.data(), f.count, out, 10, &needed, nullptr), VAND_E_BUFFER);
    // The line has 67 characters, and the terminator makes 68.
    EXPECT_EQ(needed, 68u);
    EXPECT_EQ(out[0], 'x');
}

struct BadLine {
    const char* line;
    int code;
    const char* field;
};

// PLU lines a write refuses, and the field each is refused for.
const BadLine kBadLines[] = {
    {"S 05 000001 1 1 APPLES                   00A250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "price"},
    {"S 05 000001 1 1 APPLES                   0012.5 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "price"},
    {"S 05 000001 1 1 APPLES                   00125000 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "price"},
    {"S 05 000001 1 X APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "flag_bits45"},
    {"S 05 000001 2 1 APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "flag_bit7"},
    {"S 05 000001 1 1 APPLES                   001250 45 00000199 2 1 1 1", VAND_E_BAD_FIELD, "byte36_bits0to5"},
    {"S 05 000001 1 1 APPLES                   001250 05 01000199 2 1 1 1", VAND_E_BAD_FIELD, "code"},
    {"S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1 7", VAND_E_BAD_FIELD, "flag_bit3"},
    {"S 05 000001 1 1 APPLES                   001250 05", VAND_E_SHORT_LINE, "code"},
    {"S 05 00001 1 1 APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "record"},
    {"S 05 099999 1 1 APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "record"},
    {"S 5 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "scale"},
    {"X 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "mode"},
    {"S 05 000001 1 1 APP\tES                   001250 05 00000199 2 1 1 1", VAND_E_BAD_FIELD, "name"},
    {"S 05 000001 9 300 APPLES                 001250 05 00000199 2 1 1 1", VAND_E_RANGE, "flag_bits45"},
    {"", VAND_E_SHORT_LINE, "mode"},
};

// The field named is the first that cannot be read. A price with two digits too many is itself
// blamed, not the field after it. A line that ends early names the first field it lacks, which for
// an empty line is the mode. Well-formed numbers can fail as well: 45 in hex is 69, above the 63
// that six bits hold, and record 099999 is above 65535.
TEST(RecordFieldsApi, BadLinesAreRefusedWithTheFieldNamed) {
    const Fields f("plw", 0);
    for (const BadLine& c : kBadLines) {
        SCOPED_TRACE(c.line);
        std::vector<vand_field_value> v(f.count);
        size_t bad = 99;
        EXPECT_EQ(vand_split_record("plw", 0, c.line, std::strlen(c.line), v.data(), f.count, &bad), c.code);
        // Shows that the call set bad, and keeps the lookup in the next line inside the list.
        ASSERT_LT(bad, f.count);
        EXPECT_STREQ(f.list[bad].name, c.field);
    }
}

struct BadValue {
    const char* field;
    vand_field_value value;
};

// Values that do not fit their field of a PLU line.
const BadValue kBadValues[] = {
    {"price", {nullptr, 0, 1000000}},
    {"price", {"12.50", 5, 0}},
    {"price", {"0012A0", 6, 0}},
    {"name", {"A NAME LONGER THAN ITS FIELD", 28, 0}},
    {"name", {nullptr, 0, 7}},
    {"scale", {nullptr, 0, 100}},
    {"record", {nullptr, 0, 65536}},
    {"flag_bit7", {nullptr, 0, 2}},
    {"flag_bits45", {nullptr, 0, 4}},
    {"byte36_bits0to5", {nullptr, 0, 64}},
    {"code", {nullptr, 0, 1000000}},
    {"mode", {"s", 1, 0}},
};

// Each case starts from a good line and replaces one value, so the field reported can only be that
// one. The numbers lie just past their limits: 1000000 needs seven digits where price has six,
// 65536 is one more than a record number may be, and 64 is one more than six bits hold. A name
// given as a number is refused, since text has no numeric form.
TEST(RecordFieldsApi, ValuesThatDoNotFitAreRefusedWithTheFieldNamed) {
    const Fields f("plw", 0);
    const char line[] = "S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1";
    for (const BadValue& c : kBadValues) {
        SCOPED_TRACE(c.field);
        std::vector<vand_field_value> v(f.count);
        ASSERT_EQ(vand_split_record("plw", 0, line, sizeof line - 1, v.data(), f.count, nullptr), VAND_OK);
        v[f.Index(c.field)] = c.value;
        // Filled beforehand to show that a refused join leaves the caller's buffer alone.
        char out[100] = "untouched";
        size_t bad = 99;
        EXPECT_EQ(vand_join_record("plw", 0, v.data(), f.count, out, sizeof out, nullptr, &bad), VAND_E_BAD_FIELD);
        ASSERT_LT(bad, f.count);
        EXPECT_STREQ(f.list[bad].name, c.field);
        EXPECT_STREQ(out, "untouched");
    }
}

TEST(RecordFieldsApi, NamesAndKindsOfOtherFiles) {
    const Fields text("caw", 0);
    // Mode, scale and record number come first, so the fields peculiar to a file start at position
    // 3.
    ASSERT_EQ(text.count, 4u);
    EXPECT_STREQ(text.list[3].name, "text");
    EXPECT_EQ(text.list[3].kind, VAND_FIELD_TEXT);
    EXPECT_EQ(text.list[3].width, 24u);
    // The type chooses the file, and so the layout.
    const Fields memory("cfg", 4), other("cfg", 0);
    // Two hex digits for each byte: 72 characters carry the 36 bytes of the cfg line with type 4
    // in the table above.
    EXPECT_EQ(memory.list[3].width, 72u);
    EXPECT_EQ(other.list[3].width, 66u);
    EXPECT_STREQ(other.list[3].name, "field1");
    const Fields totals("totvnxr", 0);
    EXPECT_STREQ(totals.list[4].name, "field2");
    EXPECT_EQ(totals.list[4].kind, VAND_FIELD_HEX);
    const Fields lots("tlotw", 0);
    EXPECT_STREQ(lots.list[3].name, "name");
    EXPECT_EQ(lots.list[4].kind, VAND_FIELD_DECIMAL);
    const Fields directory("cdir", 0);
    EXPECT_EQ(directory.list[3].kind, VAND_FIELD_SIX_BITS);
    // A field can be part of the layout and still not be open to writing, which a caller learns
    // from this flag.
    EXPECT_FALSE(directory.list[6].writable);
    EXPECT_EQ(Fields("epromr", 0).list[3].kind, VAND_FIELD_RAW);
}

// A name without a record layout gives VAND_E_OPERATION, whether or not it is a command elsewhere.
// A null pointer or too small an array gives VAND_E_ARGUMENT.
TEST(RecordFieldsApi, WhatIsNoRecordOperationIsRefused) {
    const vand_field* list = nullptr;
    size_t count = 0;
    EXPECT_EQ(vand_record_fields("FDebug", 0, &list, &count), VAND_E_OPERATION);
    EXPECT_EQ(vand_record_fields("bloq", 0, &list, &count), VAND_E_OPERATION);
    EXPECT_EQ(vand_record_fields("nothing", 0, &list, &count), VAND_E_OPERATION);
    EXPECT_EQ(vand_record_fields(nullptr, 0, &list, &count), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_record_fields("plr", 0, nullptr, &count), VAND_E_ARGUMENT);
    // The PLU layout has 13 fields. The array is left unset, so the calls below must be refused
    // before any value is read.
    vand_field_value v[13];
    // One entry too few. The line "S" is too short as well, but the array size is judged first.
    EXPECT_EQ(vand_split_record("plr", 0, "S", 1, v, 12, nullptr), VAND_E_ARGUMENT);
    // A null line is an argument error even with length 0, unlike an empty string, which gives
    // VAND_E_SHORT_LINE.
    EXPECT_EQ(vand_split_record("plr", 0, nullptr, 0, v, 13, nullptr), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_join_record("plr", 0, v, 12, nullptr, 0, nullptr, nullptr), VAND_E_ARGUMENT);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The field descriptions of every built-in layout against the lines the read
// makes of it: each field stands where its description says, and the write's
// own check finds it there.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/command_context.h"
#include "records/record_fields.h"
#include "records/record_layout.h"
#include "records/translation.h"

namespace {

// The line a read of the layout gives for a record of bytes that vary from
// offset to offset (base + offset), numbered 7 (so that a width-0 layout
// writes one digit), without CR LF.
std::string ReadLine(int layout, int file, uint8_t base) {
    auto cx = std::make_unique<CommandContext>();
    cx->pLayout = FindRecordLayout(layout);
    cx->cMode = 'S';
    cx->nScale = 5;
    cx->nFile = file;
    uint8_t reply[128] = {'|', '|', 0x85, 0, 'P', 1, 7, 0, 0};
    for (int o = 9; o < 126; ++o) reply[o] = static_cast<uint8_t>(base + o);
    char out[kMaxLineChars + 1] = {};
    const int32_t n = TraduccioBAL2PC(*cx, reply, sizeof reply, out);
    return std::string(out, static_cast<size_t>(n - 2));
}

// The file a slot's lines go to: the PLU file keeps its flag rules, the
// rest take the slot's number (the rules of file 1 only differ).
int FileOf(int layout) { return layout == 59 ? 1 : layout; }

TEST(RecordFields, EverySlotDescribesTheLineItsReadGives) {
    for (int slot = 0; slot < kLayoutSlots; ++slot) {
        SCOPED_TRACE("layout " + std::to_string(slot));
        const RecordLayout* layout = FindRecordLayout(slot);
        const RecordFieldList* list = FieldsOfLayout(slot);
        ASSERT_EQ(list == nullptr, layout == nullptr);
        if (layout == nullptr) continue;
        // 0x14 gives control bytes and text, 0x30 digits in hexadecimal fields.
        for (uint8_t base : {uint8_t{0x14}, uint8_t{0x30}}) {
            const std::string line = ReadLine(slot, FileOf(slot), base);
            EXPECT_EQ(list->lineLength, line.size()) << line;
            const RecordField& last = list->fields[list->count - 1];
            EXPECT_EQ(last.column + last.width, line.size()) << line;
            std::set<std::string> names;
            FieldSpan spans[kMaxRecordFields];
            size_t stopped = 99;
            ASSERT_GT(CheckLineFields(*layout, FileOf(slot), 43, line.data(), line.size(), spans, list->count, &stopped), 0)
                << line << " stopped at field " << stopped;
            for (size_t i = 0; i < list->count; ++i) {
                const RecordField& f = list->fields[i];
                SCOPED_TRACE(f.name);
                EXPECT_TRUE(names.insert(f.name).second);
                EXPECT_EQ(spans[i].at, f.column);
                EXPECT_EQ(spans[i].end, f.column + f.width);
                // A blank behind every field that does not join the next.
                if (i + 1 < list->count) {
                    EXPECT_EQ(list->fields[i + 1].column, f.column + f.width + (f.joinsNext ? 0 : 1));
                    if (!f.joinsNext) {
                        EXPECT_EQ(line[f.column + f.width], ' ');
                    }
                }
                for (unsigned z = 0; z < f.zeros; ++z) EXPECT_EQ(line[f.column + z], '0');
            }
        }
    }
}

TEST(RecordFields, ThePluRecordIsNamed) {
    const RecordFieldList* list = FieldsOfLayout(kPluLayout);
    ASSERT_NE(list, nullptr);
    const char* const names[] = {"mode",  "scale", "record",          "flag_bit7", "flag_bits45",
                                 "name",  "price", "byte36_bits0to5", "code",      "byte36_bits67",
                                 "flag_bit0", "flag_bits12", "flag_bit3"};
    ASSERT_EQ(list->count, std::size(names));
    for (size_t i = 0; i < list->count; ++i) EXPECT_STREQ(list->fields[i].name, names[i]);
    EXPECT_EQ(list->fields[6].kind, FieldKind::Decimal);  // price
    EXPECT_EQ(list->fields[6].width, 6u);
    EXPECT_EQ(list->fields[8].kind, FieldKind::Decimal);  // code, behind two zeros
    EXPECT_EQ(list->fields[8].width, 8u);
    EXPECT_EQ(list->fields[8].zeros, 2u);
    EXPECT_EQ(list->fields[7].kind, FieldKind::SixBits);
    EXPECT_EQ(list->fields[5].column, 16u);
    EXPECT_EQ(list->lineLength, 67u);
}

// A read-only field is checked by a write and never taken to the scale.
TEST(RecordFields, ReadOnlyFieldsAndZerosAreNotWritable) {
    const RecordFieldList* directory = FieldsOfLayout(9);
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(directory->fields[3].writable);   // six bits, joined
    EXPECT_FALSE(directory->fields[3].joinsNext);
    EXPECT_FALSE(directory->fields[6].writable);  // hexadecimal, read-only
    EXPECT_FALSE(directory->fields[8].writable);  // bit 6, read-only
    const RecordFieldList* departments = FieldsOfLayout(4);
    ASSERT_NE(departments, nullptr);
    EXPECT_TRUE(departments->fields[3].joinsNext);
    EXPECT_EQ(departments->fields[3].zeros, 2u);
    EXPECT_EQ(departments->fields[4].column, departments->fields[3].column + 4);
    const RecordFieldList* operators = FieldsOfLayout(31);
    ASSERT_NE(operators, nullptr);
    EXPECT_EQ(operators->fields[3].kind, FieldKind::Zeros);
    EXPECT_EQ(operators->fields[3].width, 2u);
    EXPECT_FALSE(operators->fields[3].writable);
}

}  // namespace

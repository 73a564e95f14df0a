// The built-in layout table against the field lists as the scale defines them,
// written in the scale's own (code, zeros, offset, length) notation.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "records/record_layout.h"

namespace {

struct Slot {
    int number;
    int width;
    const char* entries;  // "(c, z, o, n) ..." or "as N"
};

const Slot kSlots[] = {
    {0, 2, "(1, 0, 9, 24)"},
    {1, 6,
     "(2, 0, 40, 1) (4, 0, 40, 1) (1, 0, 9, 24) (0, 0, 33, 3) (9, 0, 36, 1) (0, 2, 37, 3) (10, 0, 36, 1) "
     "(11, 0, 40, 1) (12, 0, 40, 1) (17, 0, 40, 1)"},
    {2, 2, "as 0"},
    {3, 4, "(0, 0, 9, 36)"},
    {4, 4, "(9, 2, 9, 0) (0, 0, 10, 1) (7, 0, 9, 1)"},
    {7, 2,
     "(0, 2, 9, 4) (0, 2, 13, 5) (6, 2, 28, 5) (0, 2, 33, 2) (16, 0, 0, 8) (16, 0, 0, 10) (6, 2, 18, 5) "
     "(6, 2, 23, 5) (0, 2, 35, 4) (0, 2, 39, 4)"},
    {8, 6, "(0, 2, 9, 4) (6, 2, 16, 4) (0, 2, 20, 2) (0, 0, 13, 3) (6, 0, 22, 4)"},
    {9, 2, "(9, 0, 9, 1) (0, 0, 10, 1) (0, 0, 11, 2) (6, 2, 13, 5) (7, 0, 9, 1) (8, 0, 9, 1)"},
    {10, 2, "(0, 0, 9, 1) (0, 0, 10, 1) (0, 0, 11, 1) (0, 0, 12, 2) (6, 1, 14, 5)"},
    {11, 4, "(0, 0, 9, 33)"},
    {20, 4, "(0, 0, 9, 9)"},
    {21, 0, "(0, 0, 9, 14)"},
    {24, 4, "as 11"},
    {25, 4, "as 11"},
    {26, 4, "as 11"},
    {27, 4, "as 3"},
    {28, 2, "(1, 0, 9, 12)"},
    {30, 4,
     "(0, 2, 9, 4) (0, 2, 13, 4) (0, 2, 17, 1) (7, 0, 18, 1) (10, 1, 18, 1) (0, 0, 29, 4) (0, 0, 22, 2) "
     "(0, 2, 24, 2) (0, 0, 26, 3) (0, 2, 20, 2) (0, 0, 33, 1) (0, 0, 35, 1) (0, 0, 36, 1) (0, 0, 37, 1) "
     "(0, 0, 38, 1) (0, 0, 39, 2) (0, 0, 41, 3) (7, 0, 34, 1) (9, 0, 34, 1) (0, 0, 44, 2)"},
    {31, 4,
     "(1, 2, 9, 0) (0, 0, 10, 1) (3, 0, 9, 1) (0, 2, 11, 3) (0, 2, 14, 3) (0, 4, 17, 3) (0, 2, 20, 2) "
     "(7, 0, 9, 1) (13, 0, 9, 1) (8, 0, 9, 1) (0, 0, 22, 3)"},
    {33, 2, "(0, 0, 9, 2)"},
    {34, 2, "as 0"},
    {35, 2, "as 0"},
    {36, 2, "as 0"},
    {37, 4, "as 11"},
    {38, 0, "(14, 0, 9, 24)"},
    {39, 0, "as 38"},
    {40, 2, "as 0"},
    {42, 4, "as 11"},
    {45, 2, "(1, 0, 9, 16)"},
    {46, 2, "(0, 0, 9, 2) (0, 0, 11, 6) (0, 0, 17, 1) (0, 0, 18, 3) (0, 0, 21, 1) (0, 0, 22, 1)"},
    {47, 0, "(14, 0, 9, 32)"},
    {48, 2, "as 46"},
    {49, 4, "(0, 0, 10, 3) (3, 0, 9, 1)"},
    {50, 6, "(0, 0, 9, 3)"},
    {51, 2,
     "(1, 0, 9, 8) (15, 0, 17, 1) (15, 0, 18, 1) (15, 0, 19, 1) (15, 0, 20, 1) (0, 0, 21, 3) (0, 0, 24, 3) "
     "(15, 0, 27, 1) (15, 0, 28, 1) (15, 0, 29, 1) (15, 0, 30, 1) (15, 0, 31, 1)"},
    {52, 2, "(1, 0, 9, 14)"},
    {53, 2, "as 28"},
    {54, 2, "as 28"},
    {55, 2, "as 28"},
    {56, 2, "as 28"},
    {59, 6, "(16, 0, 9, 40)"},
    {63, 4, "(14, 0, 9, 32)"},
};

using Entries = std::vector<std::vector<int>>;

Entries parse(const std::map<int, Entries>& earlier, const char* text) {
    int other = 0;
    if (std::sscanf(text, "as %d", &other) == 1) return earlier.at(other);
    Entries out;
    int c, z, o, n, used;
    for (const char* p = text; std::sscanf(p, " (%d, %d, %d, %d)%n", &c, &z, &o, &n, &used) == 4; p += used)
        out.push_back({c, z, o, n});
    return out;
}

TEST(RecordLayouts, EveryListedSlotHoldsItsEntriesAndEveryOtherSlotIsEmpty) {
    std::map<int, Entries> expected;
    for (const Slot& s : kSlots) expected[s.number] = parse(expected, s.entries);

    for (int number = 0; number < kLayoutSlots; ++number) {
        SCOPED_TRACE("layout " + std::to_string(number));
        const RecordLayout* layout = FindRecordLayout(number);
        EXPECT_EQ(layout, RecordLayouts[number]);
        auto it = expected.find(number);
        if (it == expected.end()) {
            EXPECT_EQ(layout, nullptr);
            continue;
        }
        ASSERT_NE(layout, nullptr);
        const Slot* slot = nullptr;
        for (const Slot& s : kSlots)
            if (s.number == number) slot = &s;
        EXPECT_EQ(layout->recordWidth, slot->width);
        Entries actual;
        const LayoutEntry* e = layout->entries;
        for (; e->code != FldEnd && actual.size() <= it->second.size(); ++e)
            actual.push_back({e->code, e->zeros, e->offset, e->length});
        EXPECT_EQ(actual, it->second);
        EXPECT_EQ(e->code, FldEnd);
    }
}

TEST(RecordLayouts, NumbersOutsideTheTableFindNothing) {
    for (int number : {-1, -64, 64, 65, 255, 100000, -2147483647 - 1, 2147483647})
        EXPECT_EQ(FindRecordLayout(number), nullptr) << number;
}

// The record area handed to the PC-to-scale translation must hold every byte
// that any entry names.
TEST(RecordLayouts, EveryEntryFitsTheRecordArea) {
    for (int number = 0; number < kLayoutSlots; ++number) {
        const RecordLayout* layout = FindRecordLayout(number);
        if (layout == nullptr) continue;
        for (const LayoutEntry* e = layout->entries; e->code != FldEnd; ++e)
            EXPECT_LE(e->offset - 2 + e->length, kRecordAreaBytes) << "layout " << number;
    }
}

}  // namespace

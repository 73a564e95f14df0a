// SPDX-License-Identifier: MIT
#include "line_layouts.h"

#include <map>

namespace vandsim {
namespace lines {
namespace {

// Maps a file number to the layout of its text line through two fixed tables, one for the files
// with seed lines and one for those that only the gateway carries. The gateway lookup asks the
// seed lookup first and turns to its own table only on a miss. Both tables are built once, at the
// first call that needs them, and stay const, so a pointer handed out keeps pointing at the same
// layout until the program exits.
const std::map<unsigned, LineLayout>& layouts() {
    // One Text field over the 24 bytes at frame offsets 9 to 32. Shapes that several files share
    // stand here once and are copied into the table below, so a change reaches each file listed
    // with that shape.
    static const LineLayout text24{2, {{Text, 0, 9, 24}}};
    static const LineLayout text12{2, {{Text, 0, 9, 12}}};
    static const LineLayout hex36{4, {{Hex, 0, 9, 36}}};
    static const LineLayout hex33{4, {{Hex, 0, 9, 33}}};
    // The fields stand in the order of the line, not of the bytes. Together they cover offsets 9
    // to 40, but byte 40 is split over five fields (Bit7First, Bits45, Bit0, Bits12, Bit3) and
    // byte 36 over Low6 and Bits67.
    static const LineLayout plu{6,
                                {{Bit7First, 0, 40, 1},
                                 {Bits45, 0, 40, 1},
                                 {Text, 0, 9, 24},
                                 {Hex, 0, 33, 3},
                                 {Low6, 0, 36, 1},
                                 {Hex, 2, 37, 3},
                                 {Bits67, 0, 36, 1},
                                 {Bit0, 0, 40, 1},
                                 {Bits12, 0, 40, 1},
                                 {Bit3, 0, 40, 1}}};
    // Fourteen bytes without a gap, offsets 9 to 22, cut into six fields because the cuts decide
    // where the line has its blanks.
    static const LineLayout counters{2,
                                     {{Hex, 0, 9, 2},
                                      {Hex, 0, 11, 6},
                                      {Hex, 0, 17, 1},
                                      {Hex, 0, 18, 3},
                                      {Hex, 0, 21, 1},
                                      {Hex, 0, 22, 1}}};
    // Each entry is a file number, the width of the record number and the fields. In file 4 the
    // Low6 field has length 0, so by joinsNext it runs on into the Hex byte at 10, and Bit7 then
    // takes the top of byte 9 on its own.
    static const std::map<unsigned, LineLayout> table = {
        {0, text24},
        {1, plu},
        {2, text24},
        {3, hex36},
        {4, {4, {{Low6, 2, 9, 0}, {Hex, 0, 10, 1}, {Bit7, 0, 9, 1}}}},
        {7,
         {2,
          {{Hex, 2, 9, 4},
           {Hex, 2, 13, 5},
           {HexRead, 2, 28, 5},
           {Hex, 2, 33, 2},
           {Zeros, 0, 0, 8},
           {Zeros, 0, 0, 10},
           {HexRead, 2, 18, 5},
           {HexRead, 2, 23, 5},
           {Hex, 2, 35, 4},
           {Hex, 2, 39, 4}}}},
        {8, {6, {{Hex, 2, 9, 4}, {HexRead, 2, 16, 4}, {Hex, 2, 20, 2}, {Hex, 0, 13, 3}, {HexRead, 0, 22, 4}}}},
        {9,
         {2,
          {{Low6, 0, 9, 1}, {Hex, 0, 10, 1}, {Hex, 0, 11, 2}, {HexRead, 2, 13, 5}, {Bit7, 0, 9, 1}, {Bit6, 0, 9, 1}}}},
        {10, {2, {{Hex, 0, 9, 1}, {Hex, 0, 10, 1}, {Hex, 0, 11, 1}, {Hex, 0, 12, 2}, {HexRead, 1, 14, 5}}}},
        {11, hex33},
        {20, {4, {{Hex, 0, 9, 9}}}},
        {21, {0, {{Hex, 0, 9, 14}}}},
        {24, hex33},
        {25, hex33},
        {26, hex33},
        {27, hex36},
        {28, text12},
        {30,
         {4,
          {{Hex, 2, 9, 4},  {Hex, 2, 13, 4}, {Hex, 2, 17, 1}, {Bit7, 0, 18, 1}, {Bits67, 1, 18, 1},
           {Hex, 0, 29, 4}, {Hex, 0, 22, 2}, {Hex, 2, 24, 2}, {Hex, 0, 26, 3},  {Hex, 2, 20, 2},
           {Hex, 0, 33, 1}, {Hex, 0, 35, 1}, {Hex, 0, 36, 1}, {Hex, 0, 37, 1},  {Hex, 0, 38, 1},
           {Hex, 0, 39, 2}, {Hex, 0, 41, 3}, {Bit7, 0, 34, 1}, {Low6, 0, 34, 1}, {Hex, 0, 44, 2}}}},
        {31,
         {4,
          {{Text, 2, 9, 0},
           {Hex, 0, 10, 1},
           {Low3, 0, 9, 1},
           {Hex, 2, 11, 3},
           {Hex, 2, 14, 3},
           {Hex, 4, 17, 3},
           {Hex, 2, 20, 2},
           {Bit7, 0, 9, 1},
           {Bits45Read, 0, 9, 1},
           {Bit6, 0, 9, 1},
           {Hex, 0, 22, 3}}}},
        {33, {2, {{Hex, 0, 9, 2}}}},
        {34, text24},
        {35, text24},
        {36, text24},
        {37, hex33},
        {40, text24},
        {42, hex33},
        {45, {2, {{Text, 0, 9, 16}}}},
        {46, counters},
        {48, counters},
        {49, {4, {{Hex, 0, 10, 3}, {Low3, 0, 9, 1}}}},
        {50, {6, {{Hex, 0, 9, 3}}}},
        {51,
         {2,
          {{Text, 0, 9, 8},
           {Dec2, 0, 17, 1},
           {Dec2, 0, 18, 1},
           {Dec2, 0, 19, 1},
           {Dec2, 0, 20, 1},
           {Hex, 0, 21, 3},
           {Hex, 0, 24, 3},
           {Dec2, 0, 27, 1},
           {Dec2, 0, 28, 1},
           {Dec2, 0, 29, 1},
           {Dec2, 0, 30, 1},
           {Dec2, 0, 31, 1}}}},
        {52, {2, {{Text, 0, 9, 14}}}},
        {53, text12},
        {54, text12},
        {55, text12},
        {56, text12},
    };
    return table;
}

// The raw files travel through the gateway box as hexadecimal digits: 24
// picture bytes or 32 label and EPROM bytes per line.
const std::map<unsigned, LineLayout>& gatewayExtras() {
    static const LineLayout picture{2, {{Hex, 0, 9, 24}}};
    // The numbers here must not occur in layouts() too: gatewayLayout finds that entry first and
    // would never reach this one.
    static const std::map<unsigned, LineLayout> table = {
        {38, picture},
        {39, picture},
        {47, {2, {{Hex, 0, 9, 32}}}},
        {200, {4, {{Hex, 0, 9, 32}}}},
    };
    return table;
}

}  // namespace

// The pointer leads into the static table, so the caller does not own it. File 3 gives the 36-byte
// Hex layout, file 38 gives nullptr.
const LineLayout* seedLayout(unsigned file) {
    const auto found = layouts().find(file);
    return found != layouts().end() ? &found->second : nullptr;
}

// File 7 is found among the seed lines, file 47 among the extras, and file 5 in neither, which
// gives nullptr.
const LineLayout* gatewayLayout(unsigned file) {
    if (const LineLayout* layout = seedLayout(file)) return layout;
    const auto found = gatewayExtras().find(file);
    return found != gatewayExtras().end() ? &found->second : nullptr;
}

}  // namespace lines
}  // namespace vandsim

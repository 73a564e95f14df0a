// SPDX-License-Identifier: MIT
// The fields of each file's text line: which record bytes become which
// characters. The seed parser, the record renderer and the gateway box all
// walk these tables, so a line the box sends reads back as the same record.
#pragma once

#include <cstdint>
#include <vector>

namespace vandsim {
namespace lines {

// A field of a line: its kind, the '0' characters written before it, where
// its bytes lie counted in a reply frame (data from 9 on), and its length.
struct Field {
    uint8_t code;
    uint8_t zeros;
    uint8_t offset;
    uint8_t length;
};

struct LineLayout {
    unsigned width;  // digits of the record number as the library writes it
    std::vector<Field> fields;
};

enum Code : uint8_t {
    Hex = 0,
    Text = 1,
    Bit7First = 2,
    Low3 = 3,
    Bits45 = 4,
    HexRead = 6,
    Bit7 = 7,
    Bit6 = 8,
    Low6 = 9,
    Bits67 = 10,
    Bit0 = 11,
    Bits12 = 12,
    Bits45Read = 13,
    Raw = 14,
    Dec2 = 15,
    Zeros = 16,
    Bit3 = 17,
};

// Data bytes of a record start at this offset of a reply frame.
constexpr unsigned kDataOffset = 9;

// A field that runs on into the next one, with no blank between them.
inline bool joinsNext(const Field& f) { return (f.code == Hex || f.code == Low6) && f.length == 0; }

// The lines that seed a file (and that the library reads out of a scale);
// nullptr for the raw picture, label and EPROM files, which have no text form.
const LineLayout* seedLayout(unsigned file);

// The lines of a file as the gateway box carries them: the seed lines, and
// the raw files (38, 39, 47 and the EPROM area 200) as hexadecimal digits,
// since a frame of printable characters cannot carry their bytes.
const LineLayout* gatewayLayout(unsigned file);

}  // namespace lines
}  // namespace vandsim

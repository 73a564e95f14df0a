// SPDX-License-Identifier: MIT
#include "vandsim/record_line.h"

#include "line_layouts.h"

namespace vandsim {

using namespace lines;

namespace {

char hexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

// Writes the high four bits first, so 0x3A becomes "3A".
void appendHex(std::string& out, uint8_t b) {
    out.push_back(hexDigit(b >> 4));
    out.push_back(hexDigit(b & 0x0F));
}

char digit(unsigned v) { return static_cast<char>('0' + v); }

// A byte as one character: digits up to 9, then 'A' for 10 and on.
char oneChar(uint8_t v) { return static_cast<char>(v < 10 ? '0' + v : v + 55); }

// For these files formatGatewayLine shows the record number modulo 100.
bool blockNumbered(unsigned file) { return file == 38 || file == 39 || file == 47; }

}  // namespace

bool hasGatewayLine(unsigned file) { return gatewayLayout(file) != nullptr; }

// Writes the mode, the last two decimal digits of the scale and the zero-padded record number,
// then the fields in layout order. A file without a layout gives false and leaves line untouched;
// otherwise the old content of line is replaced.
bool formatGatewayLine(unsigned file, const LineHeader& header, const Bytes& data, std::string& line) {
    const LineLayout* layout = gatewayLayout(file);
    if (layout == nullptr) return false;
    // Layout offsets count from a point kDataOffset bytes before the data. An offset outside the
    // data reads as 0, so a short record still gets each of its fields.
    auto byteAt = [&](unsigned offset) -> uint8_t {
        if (offset < kDataOffset || offset - kDataOffset >= data.size()) return 0;
        return data[offset - kDataOffset];
    };
    // With a selector in file 1 several codes change their output: Bit7First writes '9', Bits45
    // the selector, Bits12 the whole byte as one character, and Bit0 and Bit3 a '0'.
    const bool selectorForm = file == 1 && header.selector != 0;

    line.clear();
    line.push_back(header.mode);
    line.push_back(' ');
    line.push_back(digit(header.scale / 10 % 10));
    line.push_back(digit(header.scale % 10));
    line.push_back(' ');
    // Record 1234 of a block-numbered file becomes "34" and is then padded to the layout's width.
    // A number wider than that is written in full, not cut.
    const std::string number = std::to_string(blockNumbered(file) ? header.record % 100 : header.record);
    if (number.size() < layout->width) line.append(layout->width - number.size(), '0');
    line += number;
    line.push_back(' ');

    for (size_t i = 0; i < layout->fields.size(); ++i) {
        const Field& f = layout->fields[i];
        const uint8_t b = byteAt(f.offset);
        line.append(f.zeros, '0');
        switch (f.code) {
        case Hex:
            // A Hex field of length 0 still stands for one byte. The loop it falls into then runs
            // zero times, so the byte is not written twice.
            if (f.length == 0) appendHex(line, b);
            [[fallthrough]];
        case HexRead:
            for (unsigned k = 0; k < f.length; ++k) appendHex(line, byteAt(f.offset + k));
            break;
        case Text:
            for (unsigned k = 0; k < f.length; ++k) {
                const uint8_t c = byteAt(f.offset + k);
                // Control codes become spaces, so each text byte takes one character and none can
                // break the line.
                line.push_back(static_cast<char>(c < 0x20 ? ' ' : c));
            }
            break;
        case Bit7First: line.push_back(selectorForm ? '9' : digit(b >> 7)); break;
        case Low3: line.push_back(digit(b & 7)); break;
        case Bits45:
            line.push_back(selectorForm ? oneChar(static_cast<uint8_t>(header.selector)) : digit((b >> 4) & 3));
            break;
        case Bits45Read: line.push_back(digit((b >> 4) & 3)); break;
        case Bit7: line.push_back(digit(b >> 7)); break;
        case Bit6: line.push_back(digit((b >> 6) & 1)); break;
        case Low6: appendHex(line, b & 0x3F); break;
        case Bits67: line.push_back(digit(b >> 6)); break;
        case Bit0: line.push_back(file == 1 && !selectorForm ? digit(b & 1) : '0'); break;
        case Bit3: line.push_back(file == 1 && !selectorForm ? digit((b >> 3) & 1) : '0'); break;
        case Bits12: line.push_back(selectorForm ? oneChar(b) : digit((b >> 1) & 3)); break;
        case Dec2:
            for (unsigned k = 0; k < f.length; ++k) {
                // Only the last two decimal digits are kept: a byte of 123 is written as "23", and
                // one of 7 as "07".
                const unsigned v = byteAt(f.offset + k) % 100;
                line.push_back(digit(v / 10));
                line.push_back(digit(v % 10));
            }
            break;
        case Zeros: line.append(f.length, '0'); break;
        default: break;  // codes that write nothing
        }
        // The space goes between fields only: none after the last one, and none where the layout
        // joins a field to the next.
        if (!joinsNext(f) && i + 1 < layout->fields.size()) line.push_back(' ');
    }
    return true;
}

// Tells which data bytes the layout's fields refer to, one flag per byte. A bit field marks its
// whole byte even though the line shows only some of its bits. Without a layout all flags stay
// false.
std::vector<bool> gatewayLineCoverage(unsigned file, size_t dataSize) {
    std::vector<bool> covered(dataSize, false);
    const LineLayout* layout = gatewayLayout(file);
    if (layout == nullptr) return covered;
    for (const Field& f : layout->fields) {
        if (f.offset < kDataOffset || f.code == Zeros) continue;
        unsigned bytes = 1;  // the bit and digit fields name one byte
        // The lengths must follow the same rules as formatGatewayLine, including the one byte of a
        // Hex field of length 0.
        if (f.code == Hex || f.code == HexRead || f.code == Text || f.code == Dec2)
            bytes = f.code == Hex && f.length == 0 ? 1 : f.length;
        for (unsigned k = 0; k < bytes; ++k) {
            const size_t at = f.offset - kDataOffset + k;
            // A field may reach past the end of a short record; those positions have no flag to
            // set.
            if (at < covered.size()) covered[at] = true;
        }
    }
    return covered;
}

}  // namespace vandsim

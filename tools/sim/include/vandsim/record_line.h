// SPDX-License-Identifier: MIT
// A record as the text line that the gateway box sends for it: mode letter,
// scale, record number and the fields of the file's layout, as the library
// writes the lines it reads out of a scale. Text fields carry the scale's own
// bytes (its OEM code page); the library converts them.
#pragma once

#include <string>
#include <vector>

#include "vandsim/wire.h"

namespace vandsim {

struct LineHeader {
    char mode = 'S';        // 'S' or 'T', as the request gave it
    unsigned scale = 0;     // written as its last two digits
    unsigned record = 0;
    unsigned selector = 0;  // PLU sub-record: the selector form when not 0
};

// True for the files whose records the box carries as lines.
bool hasGatewayLine(unsigned file);

// The line without its CR LF; false for a file that has no line format. Text
// bytes below 0x20 become blanks, so that no control byte reaches a frame.
// The picture and label files (38, 39, 47) number their records within
// blocks of 100, as the box's label frames do: record 142 is written 42.
bool formatGatewayLine(unsigned file, const LineHeader& header, const Bytes& data, std::string& line);

// Which data bytes of a record a line of the file sets: the bytes that its
// fields name. A record written from a line keeps the others.
std::vector<bool> gatewayLineCoverage(unsigned file, size_t dataSize);

}  // namespace vandsim

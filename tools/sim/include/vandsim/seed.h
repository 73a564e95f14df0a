// Seed data for the simulated scale: records given as the text lines that the
// library reads out of a scale (mode, scale, record number, the fields of the
// file's layout), one file of lines per scale file.
#pragma once

#include <string>

#include "vandsim/wire.h"

namespace vandsim {

class Engine;

struct SeedRecord {
    unsigned scale = 0;
    unsigned record = 0;
    unsigned selector = 0;  // PLU lines in the selector form ("9 <selector> ...")
    Bytes data;             // the record's data bytes, as long as the file's records
};

// True when lines of this file can be parsed (files whose layout holds only
// hexadecimal, decimal, digit and text fields; not the raw picture and label files).
bool hasSeedLayout(unsigned file);

// Parses one line of the given file. A trailing CR LF, LF or blanks are
// allowed; a text field that ends the line may be cut short (it is padded
// with blanks). Any other deviation from the layout is an error.
bool parseSeedLine(unsigned file, const std::string& line, SeedRecord& record, std::string& error);

// Parses a line as the gateway box takes it from the library: the rules of
// parseSeedLine, and the raw files (38, 39, 47, 200) as hexadecimal digits.
bool parseGatewayLine(unsigned file, const std::string& line, SeedRecord& record, std::string& error);

// Loads every file named <number>.txt in dir. Empty lines and lines starting
// with '#' are skipped. A line's record goes to the scale it names when that
// scale is simulated, otherwise to every simulated scale. Stops at the first
// bad line, naming file and line in error.
bool loadSeedDirectory(Engine& engine, const std::string& dir, std::string& error, unsigned* loaded = nullptr);

}  // namespace vandsim

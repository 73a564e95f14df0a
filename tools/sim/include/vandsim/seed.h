// SPDX-License-Identifier: MIT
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

// Parses one line of the given file and stores its record: in the scale the
// line names when that scale is simulated, otherwise in every simulated scale.
bool storeSeedLine(Engine& engine, unsigned file, const std::string& line, std::string& error);

// Loads every file named <number>.txt in dir. Empty lines and lines starting
// with '#' are skipped. A line's record goes to the scale it names when that
// scale is simulated, otherwise to every simulated scale. Stops at the first
// bad line, naming file and line in error.
// Also loads the raw files of the folder (loadRawSeeds below).
bool loadSeedDirectory(Engine& engine, const std::string& dir, std::string& error, unsigned* loaded = nullptr);

// The raw picture and label files, in the forms the library writes them, for
// every simulated scale. loaded (when given) grows by the records stored.
//
// A bitmap of the logo (file 38, 48 rows) or the format picture (file 39, 256
// rows): 192 pixels wide, 1 bit per pixel, uncompressed, rows bottom row
// first; its first stored row goes to the last record, each byte complemented.
bool loadPictureSeed(Engine& engine, unsigned file, const std::string& path, std::string& error,
                     unsigned* loaded = nullptr);
// A label file (1 to 1024 bytes) for label number label (0 to 255): records
// 0, 1, ... of file 47 under that selector, the last filled up with 0xFF.
bool loadLabelSeed(Engine& engine, unsigned label, const std::string& path, std::string& error,
                   unsigned* loaded = nullptr);
// 38.bmp, 39.bmp and 47-<label>.bin files of dir.
bool loadRawSeeds(Engine& engine, const std::string& dir, std::string& error, unsigned* loaded = nullptr);

}  // namespace vandsim

// SPDX-License-Identifier: MIT
#include "vandsim/seed.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "line_layouts.h"
#include "seed_file.h"
#include "vandsim/engine.h"
#include "vandsim/scale_files.h"

namespace vandsim {

using namespace lines;

namespace {

// Turns text lines into record bytes and stores them in an engine. A LineReader walks along one
// line and holds the position, the error and the data being built; readField lets it consume one
// field of a layout, and parseLine runs the fields in layout order after the mode, scale and
// record number. storeSeedLine hands the finished record to the scales it is meant for.
// loadSeedDirectory does this for the numbered text files of a folder in ascending order, then has
// loadRawSeeds add the raw ones, and stops at the first error.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line under one layout; every read is checked against the line's end.
class LineReader {
public:
    // The line is held by reference, so the string must outlive the reader. The data starts as
    // zeros because put() only sets bits.
    LineReader(const std::string& line, size_t dataSize) : line_(line), data_(dataSize, 0) {}

    bool fail(const std::string& what) {
        error_ = what + " at column " + std::to_string(pos_ + 1);
        return false;
    }
    const std::string& error() const { return error_; }
    Bytes& data() { return data_; }

    bool atEnd() const { return pos_ >= line_.size(); }
    void skip() { ++pos_; }
    // Gives '\0' at the end instead of reading past the line, so callers also ask atEnd() to tell
    // the end from a real zero byte.
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }

    bool expect(char c, const char* what) {
        if (peek() != c || atEnd()) return fail(std::string("expected ") + what);
        ++pos_;
        return true;
    }

    // Reads at most maxDigits and leaves further digits unread, so a number that is too long fails
    // at whatever the caller expects next. On success the position is behind the last digit taken.
    bool number(size_t minDigits, size_t maxDigits, unsigned& value, const char* what) {
        size_t n = 0;
        value = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9' && n < maxDigits) {
            value = value * 10 + static_cast<unsigned>(peek() - '0');
            ++pos_;
            ++n;
        }
        if (n < minDigits) return fail(std::string("expected ") + what);
        return true;
    }

    bool digit(unsigned max, unsigned& value) {
        const char c = peek();
        if (atEnd() || c < '0' || c > static_cast<char>('0' + max))
            return fail("expected a digit 0 to " + std::to_string(max));
        value = static_cast<unsigned>(c - '0');
        ++pos_;
        return true;
    }

    bool hexByte(unsigned& value) {
        const int hi = hexValue(peek());
        // The second digit is looked up only if the line reaches that far. On failure the position
        // stays on the first digit, which is the column reported.
        const int lo = pos_ + 1 < line_.size() ? hexValue(line_[pos_ + 1]) : -1;
        if (hi < 0 || lo < 0 || atEnd()) return fail("expected two hexadecimal digits");
        value = static_cast<unsigned>(hi * 16 + lo);
        pos_ += 2;
        return true;
    }

    // A digit for 0 to 9 and a letter from 'A' on for 10 and above, as the
    // selector form writes a byte as one character.
    bool selectorChar(unsigned& value) {
        const unsigned char c = static_cast<unsigned char>(peek());
        if (atEnd() || c < '0' || (c > '9' && c < 'A')) return fail("expected a digit or a letter");
        // '7' gives 7, 'A' (65) gives 10 and 'Z' (90) gives 35.
        value = c >= 'A' ? c - 55u : c - '0';
        ++pos_;
        return true;
    }

    // n text characters; when the line ends early and lastField is set, the
    // missing characters are blanks (trailing blanks lost by an editor).
    bool text(size_t n, bool lastField, Bytes& out) {
        out.clear();
        for (size_t i = 0; i < n; ++i) {
            if (atEnd()) {
                if (!lastField) return fail("line ends inside a text field");
                out.push_back(' ');
                continue;
            }
            out.push_back(static_cast<uint8_t>(line_[pos_++]));
        }
        return true;
    }

    // Sets bits into the record byte at a frame offset; bytes outside the
    // record's data are not touched.
    void put(unsigned offset, unsigned bits) {
        // Record data begins at frame offset 9, so offset 9 is data_[0] and offset 12 is data_[3].
        // Testing for less than 9 first keeps the subtraction from wrapping. Bits are ORed in, so
        // fields can share a byte.
        if (offset < 9 || offset - 9 >= data_.size()) return;
        data_[offset - 9] = static_cast<uint8_t>(data_[offset - 9] | bits);
    }

    bool restIsBlank() {
        while (!atEnd() && peek() == ' ') ++pos_;
        if (!atEnd()) return fail("unexpected characters");
        return true;
    }

private:
    const std::string& line_;
    size_t pos_ = 0;
    Bytes data_;
    std::string error_;
};

// selectorForm belongs to the whole line: one field can set it, and the fields read after it are
// then taken differently.
bool readField(LineReader& in, const Field& f, unsigned file, bool last, bool& selectorForm, SeedRecord& out) {
    for (unsigned i = 0; i < f.zeros; ++i)
        if (!in.expect('0', "'0'")) return false;
    unsigned v = 0;
    switch (f.code) {
    case Hex:
    case HexRead:
        // A Hex field of length 0 still stands for one byte; the loop below then runs zero times.
        // A HexRead field of length 0 takes nothing.
        if (f.length == 0 && f.code == Hex) {
            if (!in.hexByte(v)) return false;
            in.put(f.offset, v);
        }
        for (unsigned i = 0; i < f.length; ++i) {
            if (!in.hexByte(v)) return false;
            in.put(f.offset + i, v);
        }
        return true;
    case Text: {
        Bytes text;
        if (!in.text(f.length, last, text)) return false;
        for (unsigned i = 0; i < text.size(); ++i) in.put(f.offset + i, text[i]);
        return true;
    }
    case Bit7First:
        // In file 1 a '9' in place of the bit digit switches the rest of the line to the selector
        // form and sets no bit in the data.
        if (file == 1 && in.peek() == '9') {
            selectorForm = true;
            return in.expect('9', "'9'");
        }
        if (!in.digit(1, v)) return false;
        in.put(f.offset, v << 7);
        return true;
    case Low3:
        if (!in.digit(7, v)) return false;
        in.put(f.offset, v);
        return true;
    case Bits45:
        // In this form the character goes to the record's selector, not to its data.
        if (selectorForm) return in.selectorChar(out.selector);
        [[fallthrough]];
    case Bits45Read:
        if (!in.digit(3, v)) return false;
        in.put(f.offset, v << 4);
        return true;
    case Bit7:
    case Bit6:
        if (!in.digit(1, v)) return false;
        in.put(f.offset, v << (f.code == Bit7 ? 7 : 6));
        return true;
    // Six bits written as two characters: the first fills bits 4 and 5 and so ends at 3, the
    // second is a hexadecimal digit. "2A" gives 2 << 4 | 10 = 42.
    case Low6: {
        unsigned hi = 0;
        if (!in.digit(3, hi)) return false;
        const int lo = hexValue(in.peek());
        if (lo < 0 || in.atEnd()) return in.fail("expected a hexadecimal digit");
        in.skip();
        in.put(f.offset, hi << 4 | static_cast<unsigned>(lo));
        return true;
    }
    case Bits67:
        if (!in.digit(3, v)) return false;
        in.put(f.offset, v << 6);
        return true;
    case Bit0:
    case Bit3:
        // Only file 1 outside the selector form has a use for these bits; elsewhere the column
        // must hold '0'.
        if (file != 1 || selectorForm) return in.expect('0', "'0'");
        if (!in.digit(1, v)) return false;
        in.put(f.offset, v << (f.code == Bit0 ? 0 : 3));
        return true;
    case Bits12:
        // The selector form fills a whole byte from one character, 'B' giving 11. Otherwise a
        // digit 0 to 3 lands in bits 1 and 2, 3 giving 6.
        if (selectorForm) {
            if (!in.selectorChar(v)) return false;
            in.put(f.offset, v & 0xFF);
            return true;
        }
        if (!in.digit(3, v)) return false;
        in.put(f.offset, v << 1);
        return true;
    case Dec2:
        // Two decimal digits become one plain binary byte: "47" is stored as 0x2F, not as 0x47.
        for (unsigned i = 0; i < f.length; ++i) {
            unsigned tens = 0, ones = 0;
            if (!in.digit(9, tens) || !in.digit(9, ones)) return false;
            in.put(f.offset + i, tens * 10 + ones);
        }
        return true;
    case Zeros:
        for (unsigned i = 0; i < f.length; ++i)
            if (!in.expect('0', "'0'")) return false;
        return true;
    default:
        return true;  // codes that the library writes as nothing
    }
}

// On failure the record may be partly filled, since scale and number are written as they are read;
// the data moves in only on success.
bool parseLine(const LineLayout& layout, unsigned file, const std::string& text, SeedRecord& record,
               std::string& error) {
    const FileInfo* info = findFile(file);
    if (info == nullptr) {
        error = "file " + std::to_string(file) + " has no text line format";
        return false;
    }
    // A copy, because line ends are cut off here and the reader refers to it until the data is
    // taken.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();

    // The catalogue fixes the record's length; columns that would land beyond it are still read,
    // but put() drops them.
    LineReader in(line, info->dataSize);
    record = SeedRecord{};
    bool selectorForm = false;
    if (in.peek() != 'S' && in.peek() != 'T') {
        error = "expected the mode letter S or T at column 1";
        return false;
    }
    in.skip();
    bool ok = in.expect(' ', "a blank") && in.number(2, 2, record.scale, "a two-digit scale number") &&
              in.expect(' ', "a blank") && in.number(1, 6, record.record, "a record number") &&
              in.expect(' ', "a blank");
    // Six digits allow up to 999999, hence the separate check.
    if (ok && record.record > 0xFFFF) ok = in.fail("record number above 65535");
    for (size_t i = 0; ok && i < layout.fields.size(); ++i) {
        const Field& f = layout.fields[i];
        const bool last = i + 1 == layout.fields.size();
        ok = readField(in, f, file, last, selectorForm, record);
        if (ok && !last && !joinsNext(f)) ok = in.expect(' ', "a blank");
    }
    if (ok) ok = in.restIsBlank();
    if (!ok) {
        error = in.error();
        return false;
    }
    record.data = std::move(in.data());
    return true;
}

}  // namespace

// Both are needed: the layout to read the columns, the catalogue entry to size the record.
bool hasSeedLayout(unsigned file) { return seedLayout(file) != nullptr && findFile(file) != nullptr; }

bool parseSeedLine(unsigned file, const std::string& text, SeedRecord& record, std::string& error) {
    const LineLayout* layout = seedLayout(file);
    if (layout == nullptr || findFile(file) == nullptr) {
        error = "file " + std::to_string(file) + " has no text line format";
        return false;
    }
    return parseLine(*layout, file, text, record, error);
}

bool parseGatewayLine(unsigned file, const std::string& text, SeedRecord& record, std::string& error) {
    const LineLayout* layout = gatewayLayout(file);
    if (layout == nullptr) {
        error = "file " + std::to_string(file) + " has no text line format";
        return false;
    }
    return parseLine(*layout, file, text, record, error);
}

bool storeSeedLine(Engine& engine, unsigned file, const std::string& line, std::string& error) {
    SeedRecord rec;
    if (!parseSeedLine(file, line, rec, error)) return false;
    std::vector<unsigned> targets;
    // A line for a scale that the engine serves goes to that one alone; with another scale number
    // it goes to every scale of the engine.
    if (engine.serves(rec.scale))
        targets.push_back(rec.scale);
    else
        targets = engine.scales();
    for (unsigned scale : targets) {
        if (!engine.putRecord(scale, file, rec.record, rec.data, rec.selector)) {
            error = "record " + std::to_string(rec.record) + " is beyond the file's capacity";
            return false;
        }
    }
    return true;
}

// The loaded count is written only on success. Lines stored before an error remain in the engine.
bool loadSeedDirectory(Engine& engine, const std::string& dir, std::string& error, unsigned* loaded) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = dir + ": cannot open the folder";
        return false;
    }
    std::vector<unsigned> files;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t dot = name.find('.');
        // Takes one to three characters before the first dot and exactly ".txt" from there on:
        // "12.txt" passes, "1234.txt" and "1.old.txt" are skipped.
        if (dot == std::string::npos || dot == 0 || dot > 3 || name.substr(dot) != ".txt") continue;
        if (!std::all_of(name.begin(), name.begin() + dot, [](char c) { return c >= '0' && c <= '9'; })) continue;
        files.push_back(static_cast<unsigned>(std::stoul(name.substr(0, dot))));
    }
    closedir(d);
    // readdir promises no order; sorting gives the same load order, and the same first error, on
    // each run.
    std::sort(files.begin(), files.end());

    unsigned count = 0;
    for (unsigned file : files) {
        const std::string path = dir + "/" + std::to_string(file) + ".txt";
        if (!hasSeedLayout(file)) {
            error = path + ": file " + std::to_string(file) + " cannot be seeded from text lines";
            return false;
        }
        std::ifstream in;
        if (!openSeedFile(path, in, error)) return false;
        std::string line;
        unsigned number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string where = path + ":" + std::to_string(number) + ": ";
            if (line.size() > 1024) {
                error = where + "line too long";
                return false;
            }
            // The empty test has to come before line[0] is looked at. A lone '\r' is an empty line
            // with a Windows line end.
            if (line.empty() || line == "\r" || line[0] == '#') continue;
            std::string why;
            if (!storeSeedLine(engine, file, line, why)) {
                error = where + why;
                return false;
            }
            ++count;
        }
        // getline ends the loop alike at the end of the file and on a read error; bad() tells them
        // apart.
        if (in.bad()) {
            error = path + ": read failed";
            return false;
        }
    }
    if (!loadRawSeeds(engine, dir, error, &count)) return false;
    if (loaded != nullptr) *loaded = count;
    return true;
}

}  // namespace vandsim

#include "vandsim/seed.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/scale_files.h"

namespace vandsim {
namespace {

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

const std::map<unsigned, LineLayout>& layouts() {
    static const LineLayout text24{2, {{Text, 0, 9, 24}}};
    static const LineLayout text12{2, {{Text, 0, 9, 12}}};
    static const LineLayout hex36{4, {{Hex, 0, 9, 36}}};
    static const LineLayout hex33{4, {{Hex, 0, 9, 33}}};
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
    static const LineLayout counters{2,
                                     {{Hex, 0, 9, 2},
                                      {Hex, 0, 11, 6},
                                      {Hex, 0, 17, 1},
                                      {Hex, 0, 18, 3},
                                      {Hex, 0, 21, 1},
                                      {Hex, 0, 22, 1}}};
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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line under one layout; every read is checked against the line's end.
class LineReader {
public:
    LineReader(const std::string& line, size_t dataSize) : line_(line), data_(dataSize, 0) {}

    bool fail(const std::string& what) {
        error_ = what + " at column " + std::to_string(pos_ + 1);
        return false;
    }
    const std::string& error() const { return error_; }
    Bytes& data() { return data_; }

    bool atEnd() const { return pos_ >= line_.size(); }
    void skip() { ++pos_; }
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }

    bool expect(char c, const char* what) {
        if (peek() != c || atEnd()) return fail(std::string("expected ") + what);
        ++pos_;
        return true;
    }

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

bool readField(LineReader& in, const Field& f, unsigned file, bool last, bool& selectorForm, SeedRecord& out) {
    for (unsigned i = 0; i < f.zeros; ++i)
        if (!in.expect('0', "'0'")) return false;
    unsigned v = 0;
    switch (f.code) {
    case Hex:
    case HexRead:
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
        if (file != 1 || selectorForm) return in.expect('0', "'0'");
        if (!in.digit(1, v)) return false;
        in.put(f.offset, v << (f.code == Bit0 ? 0 : 3));
        return true;
    case Bits12:
        if (selectorForm) {
            if (!in.selectorChar(v)) return false;
            in.put(f.offset, v & 0xFF);
            return true;
        }
        if (!in.digit(3, v)) return false;
        in.put(f.offset, v << 1);
        return true;
    case Dec2:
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

}  // namespace

bool hasSeedLayout(unsigned file) { return layouts().count(file) != 0 && findFile(file) != nullptr; }

bool parseSeedLine(unsigned file, const std::string& text, SeedRecord& record, std::string& error) {
    const auto found = layouts().find(file);
    const FileInfo* info = findFile(file);
    if (found == layouts().end() || info == nullptr) {
        error = "file " + std::to_string(file) + " has no text line format";
        return false;
    }
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();

    const LineLayout& layout = found->second;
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
    if (ok && record.record > 0xFFFF) ok = in.fail("record number above 65535");
    for (size_t i = 0; ok && i < layout.fields.size(); ++i) {
        const Field& f = layout.fields[i];
        const bool last = i + 1 == layout.fields.size();
        ok = readField(in, f, file, last, selectorForm, record);
        const bool joins = (f.code == Hex || f.code == Low6) && f.length == 0;
        if (ok && !last && !joins) ok = in.expect(' ', "a blank");
    }
    if (ok) ok = in.restIsBlank();
    if (!ok) {
        error = in.error();
        return false;
    }
    record.data = std::move(in.data());
    return true;
}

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
        if (dot == std::string::npos || dot == 0 || dot > 3 || name.substr(dot) != ".txt") continue;
        if (!std::all_of(name.begin(), name.begin() + dot, [](char c) { return c >= '0' && c <= '9'; })) continue;
        files.push_back(static_cast<unsigned>(std::stoul(name.substr(0, dot))));
    }
    closedir(d);
    std::sort(files.begin(), files.end());

    unsigned count = 0;
    for (unsigned file : files) {
        const std::string path = dir + "/" + std::to_string(file) + ".txt";
        if (!hasSeedLayout(file)) {
            error = path + ": file " + std::to_string(file) + " cannot be seeded from text lines";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = path + ": cannot be read";
            return false;
        }
        std::string line;
        unsigned number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string where = path + ":" + std::to_string(number) + ": ";
            if (line.size() > 1024) {
                error = where + "line too long";
                return false;
            }
            if (line.empty() || line == "\r" || line[0] == '#') continue;
            SeedRecord rec;
            std::string why;
            if (!parseSeedLine(file, line, rec, why)) {
                error = where + why;
                return false;
            }
            std::vector<unsigned> targets;
            if (engine.serves(rec.scale))
                targets.push_back(rec.scale);
            else
                targets = engine.scales();
            for (unsigned scale : targets) {
                if (!engine.putRecord(scale, file, rec.record, rec.data, rec.selector)) {
                    error = where + "record " + std::to_string(rec.record) + " is beyond the file's capacity";
                    return false;
                }
            }
            ++count;
        }
    }
    if (!loadRawSeeds(engine, dir, error, &count)) return false;
    if (loaded != nullptr) *loaded = count;
    return true;
}

}  // namespace vandsim

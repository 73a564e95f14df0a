// SPDX-License-Identifier: MIT
// Seed data of the raw files: the logo and the format picture from bitmap
// files, labels from label files, each in the form the library writes them.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "seed_file.h"
#include "vandsim/engine.h"
#include "vandsim/seed.h"

namespace vandsim {
namespace {

// Loads seeds that are raw bytes rather than text lines. loadRawSeeds goes through a folder and
// sends each matching name to loadPictureSeed or loadLabelSeed. These read the file whole, check
// its shape, cut it into fixed-size records and give them to store(), which writes them for each
// scale of the engine. Other names are passed over, and the first failure ends the load with its
// reason in error.
constexpr unsigned kRowBytes = 24;
constexpr unsigned kLabelRecord = 32;
constexpr unsigned kLabelFile = 47;

// Reads a little-endian number: bytes 3E 00 00 00 give 62. The caller must have made sure that n
// bytes exist at that position.
unsigned le(const Bytes& b, size_t at, unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<unsigned>(b[at + i]) << (8 * i);
    return v;
}

bool readWhole(const std::string& path, Bytes& out, std::string& error) {
    std::ifstream in;
    if (!openSeedFile(path, in, error)) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": read failed";
        return false;
    }
    return true;
}

bool store(Engine& engine, unsigned file, unsigned record, const Bytes& data, unsigned selector,
           const std::string& path, std::string& error) {
    for (unsigned scale : engine.scales()) {
        if (!engine.putRecord(scale, file, record, data, selector)) {
            error = path + ": record " + std::to_string(record) + " cannot be stored";
            return false;
        }
    }
    return true;
}

// 0 marks a file without a picture; the other values are pixel rows, stored one to a record.
unsigned pictureRows(unsigned file) { return file == 38 ? 48 : file == 39 ? 256 : 0; }

}  // namespace

bool loadPictureSeed(Engine& engine, unsigned file, const std::string& path, std::string& error,
                     unsigned* loaded) {
    const unsigned rows = pictureRows(file);
    Bytes b;
    if (rows == 0) {
        error = path + ": file " + std::to_string(file) + " holds no picture";
        return false;
    }
    if (!readWhole(path, b, error)) return false;
    // The headers take 54 bytes, so with this length assured the fixed positions read below, up to
    // byte 33, lie inside the data.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        error = path + ": not a bitmap file";
        return false;
    }
    const unsigned offset = le(b, 10, 4);
    // Width, height, planes, bits per pixel and compression must match exactly. A row of 192
    // pixels is 24 bytes, already a multiple of four, so the bitmap format adds no padding between
    // rows.
    if (le(b, 18, 4) != kRowBytes * 8 || le(b, 22, 4) != rows || le(b, 26, 2) != 1 || le(b, 28, 2) != 1 ||
        le(b, 30, 4) != 0) {
        error = path + ": not a 192 x " + std::to_string(rows) + " bitmap of 1 bit per pixel";
        return false;
    }
    // The offset is compared with the size before the subtraction, which could otherwise wrap.
    // File 38 needs 48 * 24 = 1152 bytes from there.
    if (offset < 54 || offset > b.size() || b.size() - offset < static_cast<size_t>(kRowBytes) * rows) {
        error = path + ": the pixel rows lie outside the file";
        return false;
    }
    // The first row stored is the bottom one, the picture's last record; a
    // set bit in a record is a black pixel, a clear one in the file.
    for (unsigned i = 0; i < rows; ++i) {
        // With 48 rows, i = 0 goes to record 47 and i = 47 to record 0. A byte 0xF0 is stored as
        // 0x0F.
        Bytes row(b.begin() + offset + i * kRowBytes, b.begin() + offset + (i + 1) * kRowBytes);
        for (uint8_t& x : row) x = static_cast<uint8_t>(~x);
        if (!store(engine, file, rows - 1 - i, row, 0, path, error)) return false;
    }
    if (loaded != nullptr) *loaded += rows;
    return true;
}

bool loadLabelSeed(Engine& engine, unsigned label, const std::string& path, std::string& error,
                   unsigned* loaded) {
    Bytes b;
    if (!readWhole(path, b, error)) return false;
    if (label > 0xFF) {
        error = path + ": label number " + std::to_string(label) + " beyond 255";
        return false;
    }
    if (b.empty() || b.size() > 1024) {
        error = path + ": a label holds 1 to 1024 bytes";
        return false;
    }
    // Consecutive records of 32 bytes; the last one filled up with 0xFF, as
    // the library sends it.
    const unsigned records = static_cast<unsigned>((b.size() + kLabelRecord - 1) / kLabelRecord);
    // 33 bytes make (33 + 31) / 32 = 2 records, the second with 31 bytes of filling.
    b.resize(static_cast<size_t>(records) * kLabelRecord, 0xFF);
    for (unsigned k = 0; k < records; ++k) {
        Bytes data(b.begin() + k * kLabelRecord, b.begin() + (k + 1) * kLabelRecord);
        if (!store(engine, kLabelFile, k, data, label, path, error)) return false;
    }
    if (loaded != nullptr) *loaded += records;
    return true;
}

bool loadRawSeeds(Engine& engine, const std::string& dir, std::string& error, unsigned* loaded) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = dir + ": cannot open the folder";
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    // Sorted as text, so the order is fixed but not numeric: "47-10.bin" comes before "47-2.bin".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        if (name == "38.bmp" || name == "39.bmp") {
            if (!loadPictureSeed(engine, name[1] == '8' ? 38 : 39, path, error, loaded)) return false;
            continue;
        }
        // 47-<label>.bin
        const std::string head = "47-", tail = ".bin";
        // At least one character must stand between head and tail, so "47-.bin" is passed over and
        // the length computed below is 1 or more.
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
        // Up to three digits pass, so 300 still reaches loadLabelSeed and is an error there, while
        // 1000 is skipped silently.
        if (number.size() > 3 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (!loadLabelSeed(engine, static_cast<unsigned>(std::stoul(number)), path, error, loaded)) return false;
    }
    return true;
}

}  // namespace vandsim

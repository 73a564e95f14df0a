// SPDX-License-Identifier: MIT
// Picture and label files for the tests, built byte by byte from the file
// formats themselves rather than with the library's code. Plain C++: the
// Windows test program uses it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Row i of a test picture: every row differs, and the bytes run through the
// framing characters 0x7C to 0x7F and through CR and LF.
inline Bytes PictureRow(int i, uint8_t seed) {
    Bytes row(24);
    for (int j = 0; j < 24; ++j) row[static_cast<size_t>(j)] = static_cast<uint8_t>(seed + 7 * i + 13 * j);
    return row;
}

// A bitmap as the read operations write it: 62 header bytes (file size,
// pixel offset 62, a 40-byte information header, 192 x rows, 1 plane of 1
// bit, palette black and white) and rows rows of 24 bytes, the bottom row
// first. fileRow i is PictureRow(i, seed).
inline Bytes PictureBitmap(int rows, uint8_t seed) {
    Bytes b(62, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe(b, 2, 62 + 24u * static_cast<uint32_t>(rows), 4);
    PutLe(b, 10, 62, 4);
    PutLe(b, 14, 40, 4);
    PutLe(b, 18, 192, 4);
    PutLe(b, 22, static_cast<uint32_t>(rows), 4);
    PutLe(b, 26, 1, 2);
    PutLe(b, 28, 1, 2);
    b[58] = b[59] = b[60] = 0xFF;
    for (int i = 0; i < rows; ++i) {
        const Bytes row = PictureRow(i, seed);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The record a picture's file row i becomes: the row complemented.
inline Bytes PictureRecord(int fileRow, uint8_t seed) {
    Bytes row = PictureRow(fileRow, seed);
    for (uint8_t& x : row) x = static_cast<uint8_t>(~x);
    return row;
}

// A label file of n bytes: the length n and the count big-endian, then data
// that runs through 0x00, CR, LF and the framing characters, with the marks
// at 25 and 27 clear of 0xFF.
inline Bytes LabelFile(int n, int count = 1, uint8_t seed = 3) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 11 * i);
    b[0] = static_cast<uint8_t>(n >> 8);
    if (n > 1) b[1] = static_cast<uint8_t>(n);
    if (n > 3) {
        b[2] = static_cast<uint8_t>(count >> 8);
        b[3] = static_cast<uint8_t>(count);
    }
    for (size_t mark : {size_t(25), size_t(27)})
        if (mark < b.size() && b[mark] == 0xFF) b[mark] = 0xFE;
    return b;
}

// A file's bytes spoilt one way: a little-endian field of n bytes set at at,
// cut to keep bytes, grown by more bytes, one byte set.
inline Bytes Patched(Bytes b, size_t at, uint32_t v, int n) {
    PutLe(b, at, v, n);
    return b;
}
inline Bytes Cut(Bytes b, size_t keep) {
    if (keep < b.size()) b.resize(keep);
    return b;
}
inline Bytes Grown(Bytes b, size_t more) {
    b.insert(b.end(), more, 0xA5);
    return b;
}
inline Bytes At(Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The file's bytes; empty when it cannot be read.
inline Bytes ReadFile(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

inline bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace testfiles

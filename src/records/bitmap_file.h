// SPDX-License-Identifier: MIT
// Monochrome bitmap files of the scale's pictures: 192 pixels (24 bytes) per
// row, 1 bit per pixel, rows stored bottom row first behind a 14-byte file
// header, a 40-byte information header and a two-entry palette. Record r of
// the picture file is one row; the top row is record 0. A set bit in a record
// is a black pixel. The files written have the palette black then white, a
// black pixel a clear bit, so bytes are complemented between the two; a file
// read is taken by its own palette.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPictureRowBytes = 24;
constexpr int kPictureWidth = kPictureRowBytes * 8;
constexpr int kLogoRows = 48;
constexpr int kFormatRows = 256;
constexpr int kBitmapHeaderBytes = 62;

// The header that the read operations write for a picture of rows rows:
// file size 62 + 24 * rows, pixel rows at 62, palette black then white.
void BuildBitmapHeader(int rows, uint8_t out[kBitmapHeaderBytes]);

// What a bitmap file given for a picture turned out to be.
enum class BitmapVerdict {
    Fit,             // rows taken
    CannotOpen,
    NotBitmap,       // does not start with 'B', 'M'
    ShortHeader,     // ends within the 54 bytes of its headers
    BadInfoHeader,   // information header below 40 bytes, or a compression
    OtherWidth,
    OtherDepth,      // not one plane of 1 bit per pixel
    OtherHeight,     // fewer or more rows than the picture, or stored top row first
    BadPixelOffset,  // inside the headers, or past the end of the file
    Truncated,       // the file ends before its last pixel row
    ReadError,
};

// Text for the trace line of a verdict.
const char* BitmapVerdictText(BitmapVerdict verdict);

// Reads the bitmap file at path for a picture of rows rows: rows * 24 bytes
// into out, in file order (the bottom row first), as the records take them:
// a set bit for each black pixel. Which pixel value is black the palette
// says, each entry by its brightness (below the middle grey it is black), so
// a palette of white then black or of two colours is honoured; entries the
// palette lacks are black then white. Only a file of exactly the picture's
// geometry fits: 192 pixels wide, 1 plane of 1 bit per pixel, uncompressed,
// rows rows stored bottom row first, and every pixel row inside the file.
// The size field of the file header is not looked at. Nothing is read past what the file holds
// nor written past rows * 24 bytes of out.
BitmapVerdict LoadPictureBitmap(const char* path, int rows, uint8_t* out);

// The same for a bitmap file's bytes held in memory: size bytes at data (none
// when data is null), judged as LoadPictureBitmap judges a file of those
// bytes. Never CannotOpen nor ReadError.
BitmapVerdict ParsePictureBitmap(const uint8_t* data, size_t size, int rows, uint8_t* out);

// SPDX-License-Identifier: MIT
#include "records/bitmap_file.h"

#include <cstring>

#include "records/byte_source.h"

namespace {

// Builds the 62-byte header of a one-bit picture, and reads such a bitmap back into record rows.
// LoadPictureBitmap and ParsePictureBitmap wrap a path or a memory block in a ByteSource, and
// ParseBitmap does the work for both: headers, geometry, file size, palette, then pixel rows. A
// file refused by the header checks leaves out untouched, since the pixel read comes after them.
// ReadPalette fills a PixelInk, which turns the file's pixel values into bits where set means
// black.
constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Le32(const uint8_t* at) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}
uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// For each pixel value, 0xFF when it is black, 0 when it is white: by the
// brightness of its palette entry. Black then white unless the palette says
// otherwise, as the read operations write it.
struct PixelInk {
    uint8_t zero = 0xFF;
    uint8_t one = 0x00;
};

// An entry (blue, green, red, reserved) darker than the middle grey is black.
uint8_t InkOf(const uint8_t* entry) {
    // The weights add up to 1000, so the limit is 128 * 1000 and no division is needed. Pure red
    // gives 299 * 255 = 76245 and counts as black; pure green gives 587 * 255 = 149685 and counts
    // as white.
    const uint32_t brightness = 114u * entry[0] + 587u * entry[1] + 299u * entry[2];
    return brightness < 128u * 1000u ? 0xFF : 0x00;
}

// The palette follows the information header, up to the pixel rows; it
// lists colorsUsed entries, or two when that is 0. Entries it lacks (none
// room for them before the pixel rows, or fewer listed) keep black then
// white.
bool ReadPalette(ByteSource& source, uint32_t infoSize, uint32_t pixelOffset, uint32_t colorsUsed, PixelInk* ink) {
    // Summed in 64 bits, because an infoSize near the 32-bit limit would wrap.
    const uint64_t at = static_cast<uint64_t>(kFileHeaderBytes) + infoSize;
    // With infoSize 40 the palette starts at 54: a pixel offset of 62 leaves room for two entries,
    // 58 for one, and 54 for none.
    const uint64_t room = pixelOffset > at ? (pixelOffset - at) / 4 : 0;
    // A one-bit pixel can only choose between two entries, so a larger count is cut to 2; this
    // also keeps the read within palette.
    uint64_t entries = colorsUsed == 0 || colorsUsed > 2 ? 2 : colorsUsed;
    if (entries > room) entries = room;
    if (entries == 0) return true;
    uint8_t palette[8];
    const size_t n = static_cast<size_t>(4 * entries);
    if (!source.Seek(at) || source.Read(palette, n) != n) return false;
    ink->zero = InkOf(palette);
    if (entries > 1) ink->one = InkOf(palette + 4);
    return true;
}

BitmapVerdict ParseBitmap(ByteSource& source, int rows, uint8_t* out) {
    uint8_t h[kHeadersBytes];
    const size_t got = source.Read(h, sizeof h);
    // Tested before the length, so a short file with the wrong first two bytes is NotBitmap rather
    // than ShortHeader.
    if (got >= 2 && (h[0] != 'B' || h[1] != 'M')) return BitmapVerdict::NotBitmap;
    if (got < sizeof h) return source.Failed() ? BitmapVerdict::ReadError : got < 2 ? BitmapVerdict::NotBitmap
                                                                                    : BitmapVerdict::ShortHeader;
    const uint32_t pixelOffset = Le32(h + 10);
    const uint32_t infoSize = Le32(h + 14);
    const int32_t width = static_cast<int32_t>(Le32(h + 18));
    const int32_t height = static_cast<int32_t>(Le32(h + 22));
    const uint16_t planes = Le16(h + 26);
    const uint16_t bitsPerPixel = Le16(h + 28);
    const uint32_t compression = Le32(h + 30);

    // Longer information headers pass, as the fields used here lie within the first 40 bytes.
    if (infoSize < kInfoHeaderBytes || compression != 0) return BitmapVerdict::BadInfoHeader;
    if (width != kPictureWidth) return BitmapVerdict::OtherWidth;
    if (planes != 1 || bitsPerPixel != 1) return BitmapVerdict::OtherDepth;
    // A negative height marks rows stored top row first; read as signed, it cannot equal a
    // positive rows.
    if (height != rows) return BitmapVerdict::OtherHeight;

    uint64_t size = 0;
    if (!source.Size(&size)) return BitmapVerdict::ReadError;
    const uint64_t pixels = static_cast<uint64_t>(kPictureRowBytes) * static_cast<uint64_t>(rows);
    if (pixelOffset < static_cast<uint64_t>(kFileHeaderBytes) + infoSize || pixelOffset >= size)
        return BitmapVerdict::BadPixelOffset;
    // pixels is 64 bits wide, so the sum cannot wrap. For 48 rows at offset 62, the file needs 62
    // + 1152 = 1214 bytes.
    if (pixelOffset + pixels > size) return BitmapVerdict::Truncated;

    // ink.one says what a 1 bit becomes and ink.zero what a 0 bit becomes. A file byte 0xF0 turns
    // into 0x0F under a palette of black then white, stays 0xF0 under white then black, and
    // becomes 0xFF when both entries are dark.
    PixelInk ink;
    if (!ReadPalette(source, infoSize, pixelOffset, Le32(h + 46), &ink)) return BitmapVerdict::ReadError;

    // The headers and perhaps the palette have moved the read position, so it is set anew.
    if (!source.Seek(pixelOffset)) return BitmapVerdict::ReadError;
    const size_t wanted = static_cast<size_t>(pixels);
    if (source.Read(out, wanted) != wanted) return source.Failed() ? BitmapVerdict::ReadError
                                                                   : BitmapVerdict::Truncated;
    // A record's set bit is a black pixel, whichever value stands for black in the file.
    for (size_t i = 0; i < wanted; ++i)
        out[i] = static_cast<uint8_t>((out[i] & ink.one) | (static_cast<uint8_t>(~out[i]) & ink.zero));
    return BitmapVerdict::Fit;
}

}  // namespace

void BuildBitmapHeader(int rows, uint8_t out[kBitmapHeaderBytes]) {
    // The fields not written below rely on these zeros: no compression, a used-colour count of 0,
    // which ReadPalette takes as two entries, and the black palette entry.
    std::memset(out, 0, kBitmapHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    // For 48 rows this is 1214, or 0x4BE, stored as BE 04 00 00.
    PutLe32(out + 2, static_cast<uint32_t>(kBitmapHeaderBytes + kPictureRowBytes * rows));
    PutLe32(out + 10, kBitmapHeaderBytes);
    PutLe32(out + 14, kInfoHeaderBytes);
    PutLe32(out + 18, kPictureWidth);
    PutLe32(out + 22, static_cast<uint32_t>(rows));
    PutLe16(out + 26, 1);
    PutLe16(out + 28, 1);
    // Palette entry 0 black (00 00 00 00), entry 1 white.
    out[58] = 0xFF;
    out[59] = 0xFF;
    out[60] = 0xFF;
}

const char* BitmapVerdictText(BitmapVerdict verdict) {
    switch (verdict) {
        case BitmapVerdict::Fit: return "Bitmap fits";
        case BitmapVerdict::CannotOpen: return "Bitmap file cannot be opened";
        case BitmapVerdict::NotBitmap: return "File does not start with BM";
        case BitmapVerdict::ShortHeader: return "Bitmap ends within its headers";
        case BitmapVerdict::BadInfoHeader: return "Bitmap information header not understood";
        case BitmapVerdict::OtherWidth: return "Bitmap is not 192 pixels wide";
        case BitmapVerdict::OtherDepth: return "Bitmap is not one plane of 1 bit per pixel";
        case BitmapVerdict::OtherHeight: return "Bitmap height is not that of the picture";
        case BitmapVerdict::BadPixelOffset: return "Bitmap pixel offset outside the file";
        case BitmapVerdict::Truncated: return "Bitmap ends before its last row";
        case BitmapVerdict::ReadError: return "Bitmap file read error";
    }
    return "Bitmap not understood";
}

BitmapVerdict LoadPictureBitmap(const char* path, int rows, uint8_t* out) {
    if (path == nullptr || path[0] == '\0') return BitmapVerdict::CannotOpen;
    FileSource file(path);
    if (!file.IsOpen()) return BitmapVerdict::CannotOpen;
    return ParseBitmap(file, rows, out);
}

BitmapVerdict ParsePictureBitmap(const uint8_t* data, size_t size, int rows, uint8_t* out) {
    // ReadError cannot result here: this source never reports a failure, and the palette read ends
    // at or before a pixel offset already found to be inside the data.
    MemorySource bytes(data, size);
    return ParseBitmap(bytes, rows, out);
}

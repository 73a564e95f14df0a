// SPDX-License-Identifier: MIT
// Picture and label files from the caller, and the record lines that carry
// picture rows and label records: whatever the bytes, nothing is read or
// written past a buffer, and what is taken has the size it must have.
//
// Input: the file's bytes. They are tried as a logo bitmap, a format bitmap
// and a label file, both from a file and from memory (which must agree in
// verdict and bytes taken), and as the text of a Direct and of a gateway
// record line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "records/bitmap_file.h"
#include "records/label_file.h"
#include "records/record_text.h"
#include "vanddll.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = "/tmp/vanddll-fuzz-picture-" + std::to_string(getpid()) + ".bin";
    return path;
}

bool Write(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Write(data, size)) return 0;
    for (int rows : {kLogoRows, kFormatRows}) {
        // Exactly the room the picture needs, so a write past it leaves the allocation.
        const size_t room = static_cast<size_t>(rows) * kPictureRowBytes;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[room]());
        std::unique_ptr<uint8_t[]> inMemory(new uint8_t[room]());
        const BitmapVerdict verdict = LoadPictureBitmap(ScratchPath().c_str(), rows, pixels.get());
        // A fit needs the 54 header bytes and every row inside the file.
        if (verdict == BitmapVerdict::Fit && size < static_cast<size_t>(54 + rows * kPictureRowBytes)) std::abort();
        if (ParsePictureBitmap(data, size, rows, inMemory.get()) != verdict) std::abort();
        if (std::memcmp(pixels.get(), inMemory.get(), room) != 0) std::abort();
    }
    std::unique_ptr<uint8_t[]> label(new uint8_t[kMaxLabelBytes]());
    std::unique_ptr<uint8_t[]> labelInMemory(new uint8_t[kMaxLabelBytes]());
    int length = -1;
    const int32_t code = LoadLabelFile(ScratchPath().c_str(), label.get(), &length);
    if (code == VANDDLL_OK && (length <= kLabelHeadBytes || length > kMaxLabelBytes || static_cast<size_t>(length) > size))
        std::abort();
    if (code != VANDDLL_OK && length != 0) std::abort();
    int memoryLength = -1;
    if (ParseLabelBytes(data, size, labelInMemory.get(), &memoryLength) != code || memoryLength != length) std::abort();
    if (std::memcmp(label.get(), labelInMemory.get(), kMaxLabelBytes) != 0) std::abort();
    std::remove(ScratchPath().c_str());

    std::unique_ptr<char[]> line(new char[size + 1]);
    for (size_t i = 0; i < size; ++i) line[i] = static_cast<char>(data[i]);
    line[size] = '\0';
    uint8_t record[32];
    (void)RecordBytesFromGatewayLine(line.get(), record, 32);
    (void)RecordBytesFromDirectLine(line.get(), size, size > 0 ? data[0] : 0, record, 24);
    return 0;
}

// SPDX-License-Identifier: MIT
#include "records/byte_source.h"

#include <climits>
#include <cstring>

// Gives parsers one way to read, seek and measure bytes, held in a file or in memory. FileSource
// owns its FILE until destruction; if opening failed, reads give 0 bytes, Failed is true, and Seek
// and Size return false. MemorySource only points at the caller's bytes, which must outlive it.
FileSource::FileSource(const char* path) {
    if (path != nullptr) file_ = std::fopen(path, "rb");
}

FileSource::~FileSource() {
    if (file_ != nullptr) std::fclose(file_);
}

size_t FileSource::Read(uint8_t* out, size_t n) {
    return file_ != nullptr ? std::fread(out, 1, n, file_) : 0;
}

bool FileSource::Failed() const { return file_ == nullptr || std::ferror(file_) != 0; }

bool FileSource::Seek(uint64_t offset) {
    // fseek takes a long, which is 32 bits on Windows.
    if (file_ == nullptr || offset > static_cast<uint64_t>(LONG_MAX)) return false;
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

bool FileSource::Size(uint64_t* size) {
    if (file_ == nullptr) return false;
    const long at = std::ftell(file_);
    if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, at, SEEK_SET) != 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

size_t MemorySource::Read(uint8_t* out, size_t n) {
    // Cannot wrap: Read advances by at most what is left and Seek stops at size_, so at_ never
    // exceeds size_.
    const size_t left = size_ - at_;
    const size_t take = n < left ? n : left;
    if (take > 0) std::memcpy(out, data_ + at_, take);
    at_ += take;
    return take;
}

bool MemorySource::Seek(uint64_t offset) {
    at_ = offset < size_ ? static_cast<size_t>(offset) : size_;
    return true;
}

bool MemorySource::Size(uint64_t* size) {
    *size = size_;
    return true;
}

// SPDX-License-Identifier: MIT
// The bytes of a picture or label the caller gives, from a file or from the
// caller's memory: one parser per format reads either, so both judge the same
// bytes alike. A file is read in place, never taken into memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes from the read position, which moves past them; fewer
    // only at the end or on a read error.
    virtual size_t Read(uint8_t* out, size_t n) = 0;
    // Whether a read failed, rather than met the end.
    virtual bool Failed() const = 0;
    // Moves the read position to offset, which may lie at or past the end
    // (reads then give nothing). False when the position cannot be moved.
    virtual bool Seek(uint64_t offset) = 0;
    // How many bytes there are; the read position stays where it was.
    virtual bool Size(uint64_t* size) = 0;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(const char* path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    size_t Read(uint8_t* out, size_t n) override;
    bool Failed() const override;
    bool Seek(uint64_t offset) override;
    bool Size(uint64_t* size) override;

private:
    std::FILE* file_ = nullptr;
};

// A null data holds no bytes, whatever size says.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}

    size_t Read(uint8_t* out, size_t n) override;
    bool Failed() const override { return false; }
    bool Seek(uint64_t offset) override;
    bool Size(uint64_t* size) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

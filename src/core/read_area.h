// SPDX-License-Identifier: MIT
// The text of a read that goes to an area of the library's own: the area
// grows as record lines come, so a read takes as much memory as the scale
// sends, never what its range could bring (a range of 65536 records with
// their sub-records would be gigabytes before the first request).
#pragma once

#include <cstddef>

struct CommandContext;

class ReadArea {
public:
    ReadArea() = default;
    ~ReadArea();
    ReadArea(const ReadArea&) = delete;
    ReadArea& operator=(const ReadArea&) = delete;

    // Room for n characters at offset at and a NUL behind them; the area
    // may move. False when no more memory is to be had (Exhausted then).
    bool Reserve(size_t at, size_t n);
    // The text, NUL-terminated once Reserve succeeded; null before.
    char* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    // Whether a line was lost for want of memory: the read is not whole.
    bool Exhausted() const { return exhausted_; }

private:
    char* data_ = nullptr;
    size_t capacity_ = 0;
    bool exhausted_ = false;
};

// Makes room for n characters and a NUL at *at, where a read puts its next
// line: in the context's growing area when one is set (every pointer into it
// held across the call, *at, *also and pBuffer, is carried along when it
// moves), else within pBufferEnd when that is set, else in a caller's buffer,
// which carries no size. False when there is no room: nothing may be written.
bool ReadRoom(CommandContext& cx, char** at, size_t n, char** also = nullptr);

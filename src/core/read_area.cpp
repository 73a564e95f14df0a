// SPDX-License-Identifier: MIT
#include "core/read_area.h"

#include <cstdlib>

#include "core/command_context.h"

namespace {

// Enough for a few records; the area doubles from there.
constexpr size_t kFirstCapacity = 4096;

}  // namespace

ReadArea::~ReadArea() { std::free(data_); }

bool ReadArea::Reserve(size_t at, size_t n) {
    // Subtracting on the right keeps at + n + 1 from wrapping. An offset beyond the present
    // capacity is refused as well, and either refusal marks the read as not whole.
    if (at > capacity_ || n > static_cast<size_t>(-1) - at - 1) {
        exhausted_ = true;
        return false;
    }
    const size_t need = at + n + 1;
    if (need <= capacity_) return true;
    size_t grown = capacity_ < kFirstCapacity ? kFirstCapacity : capacity_;
    while (grown < need) grown = grown > static_cast<size_t>(-1) / 2 ? need : grown * 2;
    char* moved = static_cast<char*>(std::realloc(data_, grown));
    // A failed realloc leaves the old block allocated, so data_ and the text read so far stay
    // valid.
    if (moved == nullptr) {
        exhausted_ = true;
        return false;
    }
    // Makes the first block an empty string before a line is written.
    if (data_ == nullptr) moved[0] = '\0';
    data_ = moved;
    capacity_ = grown;
    return true;
}

bool ReadRoom(CommandContext& cx, char** at, size_t n, char** also) {
    if (*at == nullptr) return false;
    ReadArea* area = cx.readArea;
    // The strict comparison keeps a byte for the NUL: with 10 bytes left, n may be at most 9.
    if (area == nullptr) return cx.pBufferEnd == nullptr || (cx.pBufferEnd > *at && n < size_t(cx.pBufferEnd - *at));
    char* const base = area->Data();
    // Offsets are taken before Reserve, since a move leaves the old pointers dangling.
    const size_t offset = static_cast<size_t>(*at - base);
    const size_t alsoOffset = also != nullptr && *also != nullptr ? static_cast<size_t>(*also - base) : 0;
    const size_t bufferOffset = cx.pBuffer != nullptr ? static_cast<size_t>(cx.pBuffer - base) : 0;
    if (!area->Reserve(offset, n)) return false;
    char* const now = area->Data();
    *at = now + offset;
    if (also != nullptr && *also != nullptr) *also = now + alsoOffset;
    if (cx.pBuffer != nullptr) cx.pBuffer = now + bufferOffset;
    return true;
}

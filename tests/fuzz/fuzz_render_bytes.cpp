// SPDX-License-Identifier: MIT
// The readable text of frame bytes for the trace, in the Direct and the
// gateway renderings, masked or not, into an output of any capacity.
//
// Input: byte 0 flags (bits 0-1 the device type, 3 taken as 1; bit 2 masked;
// bit 3 with bit 2: a null mask), bytes 1 and 2 the output capacity (low byte
// first) modulo the room that the bytes may need plus one; the rest is the
// frame, or when masked pairs of a mask byte (bit 0) and a frame byte.
//
// The output is checked against the rendering of each byte by itself: whole
// when it fits; otherwise cut after a whole byte, as late as the cut mark
// allows, and ending in the mark.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/link_settings.h"
#include "trace/trace.h"

namespace {

std::string ByteText(uint8_t b, bool gateway, bool masked) {
    static const char kHex[] = "0123456789abcdef";
    if (masked) return "** ";
    if (gateway) {
        switch (b) {
            case 0x00: return "";
            case 0x02: return "[STX]";
            case 0x03: return "[ETX]";
            case 0x06: return "[ACK]";
            case 0x0A: return "[LF]";
            case 0x0D: return "[CR]";
            default: return std::string(1, static_cast<char>(b));
        }
    }
    switch (b) {
        case 0x7C: return "[STXL] ";
        case 0x7D: return "[ETXL] ";
        case 0x7E: return "[XDLE] ";
        default: return std::string{kHex[b >> 4], kHex[b & 15], ' '};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int deviceType = (data[0] & 3) == 3 ? 1 : data[0] & 3;
    const bool masked = (data[0] & 4) != 0;
    const bool nullMask = masked && (data[0] & 8) != 0;
    const uint8_t* rest = data + 3;
    const size_t restSize = size - 3;
    const size_t count = masked ? restSize / 2 : restSize;

    std::unique_ptr<uint8_t[]> bytes(new uint8_t[count ? count : 1]);
    std::unique_ptr<bool[]> mask(new bool[count ? count : 1]);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = masked ? rest[2 * i + 1] : rest[i];
        mask[i] = masked && !nullMask && (rest[2 * i] & 1) != 0;
    }
    const size_t room = RenderBytesRoom(static_cast<int>(count));
    const size_t cap = (data[1] | static_cast<size_t>(data[2]) << 8) % (room + 1);

    // Exactly cap characters, so that a write past them leaves the allocation;
    // with no room at all, one that must stay untouched.
    std::unique_ptr<char[]> out(new char[cap ? cap : 1]);
    std::memset(out.get(), '#', cap ? cap : 1);
    LinkSettings.deviceType = deviceType;
    if (!masked) {
        RenderBytes(bytes.get(), out.get(), static_cast<int>(count), cap);
    } else {
        RenderBytesMasked(bytes.get(), out.get(), static_cast<int>(count), cap, nullMask ? nullptr : mask.get());
    }
    if (cap == 0) {
        if (out[0] != '#') std::abort();
        return 0;
    }
    const char* end = static_cast<const char*>(std::memchr(out.get(), '\0', cap));
    if (end == nullptr) std::abort();
    const std::string text(out.get(), static_cast<size_t>(end - out.get()));

    std::string whole;
    std::vector<size_t> ends;  // where the text of each byte ends
    for (size_t i = 0; i < count; ++i) {
        whole += ByteText(bytes[i], deviceType == 0, mask[i]);
        ends.push_back(whole.size());
    }
    const size_t limit = cap - 1;
    if (whole.size() <= limit) {
        if (text != whole) std::abort();
        return 0;
    }
    if (limit < 3) {
        if (text != std::string("...", limit)) std::abort();
        return 0;
    }
    if (text.size() < 3 || text.compare(text.size() - 3, 3, "...") != 0) std::abort();
    const std::string kept = text.substr(0, text.size() - 3);
    if (whole.compare(0, kept.size(), kept) != 0) std::abort();
    // Cut after a whole byte, and no byte more would have fitted with the mark.
    size_t next = 0;
    bool atEnd = kept.empty();
    for (size_t e : ends) {
        if (e == kept.size()) atEnd = true;
        if (e > kept.size()) {
            next = e;
            break;
        }
    }
    if (!atEnd || next + 3 <= limit) std::abort();
    return 0;
}

// SPDX-License-Identifier: MIT
// Readable text of the bytes of a frame, for the data lines of the trace.
#include <cstring>

#include "core/link_settings.h"
#include "trace/trace.h"
#include "trace/trace_scope.h"

namespace {

const char kCut[] = "...";
const size_t kCutLength = 3;

size_t ByteText(uint8_t b, bool gateway, char* out) {
    static const char kHex[] = "0123456789abcdef";
    if (gateway) {
        const char* name = nullptr;
        switch (b) {
            case 0x02: name = "[STX]"; break;
            case 0x03: name = "[ETX]"; break;
            case 0x06: name = "[ACK]"; break;
            case 0x0A: name = "[LF]"; break;
            case 0x0D: name = "[CR]"; break;
            case 0x00: return 0;
            default:
                out[0] = static_cast<char>(b);
                return 1;
        }
        size_t n = strlen(name);
        memcpy(out, name, n);
        return n;
    }
    const char* name = b == 0x7C ? "[STXL] " : b == 0x7D ? "[ETXL] " : b == 0x7E ? "[XDLE] " : nullptr;
    if (name != nullptr) {
        memcpy(out, name, 7);
        return 7;
    }
    out[0] = kHex[b >> 4];
    out[1] = kHex[b & 0x0F];
    out[2] = ' ';
    return 3;
}

// The text of byte i, masked or not; returns its length.
size_t PieceText(const uint8_t* bytes, const bool* mask, int i, bool gateway, char* out) {
    if (mask != nullptr && mask[i]) {
        memcpy(out, "** ", 3);
        return 3;
    }
    return ByteText(bytes[i], gateway, out);
}

// Whether the text of bytes from to count - 1 takes at most room characters.
bool RestFits(const uint8_t* bytes, const bool* mask, int from, int count, bool gateway, size_t room) {
    char piece[kMaxByteText];
    size_t need = 0;
    for (int i = from; i < count && need <= room; ++i) need += PieceText(bytes, mask, i, gateway, piece);
    return need <= room;
}

}  // namespace

void RenderBytes(const uint8_t* bytes, char* out, int count, size_t outCap) {
    RenderBytesMasked(bytes, out, count, outCap, nullptr);
}

void RenderBytesMasked(const uint8_t* bytes, char* out, int count, size_t outCap, const bool* mask) {
    if (out == nullptr || outCap == 0) return;
    out[0] = '\0';
    if (bytes == nullptr || count < 1) return;
    const bool gateway = RenderGatewayBytes();
    const size_t limit = outCap - 1;
    size_t used = 0;
    char piece[kMaxByteText];
    bool restFits = false;
    for (int i = 0; i < count; ++i) {
        size_t n = PieceText(bytes, mask, i, gateway, piece);
        // Every byte but the last keeps room behind it for the cut mark, so a
        // text that stops short always says so; once the rest of the text is
        // known to fit, no room is kept (gateway bytes may take one character
        // or none, less than the mark).
        size_t keep = i + 1 < count && !restFits ? kCutLength : 0;
        if (used + n + keep > limit) {
            if (!RestFits(bytes, mask, i, count, gateway, limit - used)) {
                size_t mark = limit - used < kCutLength ? limit - used : kCutLength;
                memcpy(out + used, kCut, mark);
                used += mark;
                break;
            }
            restFits = true;
        }
        memcpy(out + used, piece, n);
        used += n;
    }
    out[used] = '\0';
}

// SPDX-License-Identifier: MIT
#include "direct/direct_codec.h"

#include <cstring>


// The result brings the sum of the bytes to zero modulo 256: 0x81 and 0x02 add up to 0x83, which
// gives 0x7D.
uint8_t Checksum(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0) return 0;
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint8_t>(0u - sum);
}

// Here n is the index of the last byte, not a count, so n + 1 bytes are read. The 3 covers the two
// start bytes and the end byte of StuffFrame.
int StuffedLength(const uint8_t* request, int n) {
    if (request == nullptr || n < 0) return 3;
    int length = 3;
    for (int i = 0; i <= n; ++i) length += NeedsEscape(request[i]) ? 2 : 1;
    return length;
}

// Works in place, as w never passes r. The pair 0x7E 0x01 becomes 0x7D; a 0x7E in last place has
// no partner and is copied as it is.
int UnstuffReply(uint8_t* frame, int count) {
    int w = 0;
    for (int r = 0; r < count; ++r) {
        if (frame[r] == 0x7E && r + 1 < count) {
            ++r;
            frame[w++] = static_cast<uint8_t>(frame[r] | 0x7C);
        } else {
            frame[w++] = frame[r];
        }
    }
    if (w < count) memset(frame + w, 0, static_cast<size_t>(count - w));
    return w;
}

// The sum skips the first two bytes and the last one; the checksum sits just before the last. With
// n = 7, bytes 2 to 4 are summed and compared with byte 5.
bool ReplyChecksumOk(const uint8_t* frame, int n) {
    if (n < 3) return false;
    uint32_t sum = 0;
    for (int i = 2; i <= n - 3; ++i) sum += frame[i];
    return frame[n - 2] == static_cast<uint8_t>(0u - sum);
}

// As in StuffedLength, n is the last index. The caller's buffer must hold that length, up to 2 *
// (n + 1) + 3 bytes.
int StuffFrame(uint8_t* out, const uint8_t* request, int n) {
    int m = 0;
    out[m++] = kFrameStart;
    out[m++] = kFrameStart;
    if (request != nullptr && n >= 0) {
        for (int i = 0; i <= n; ++i) {
            uint8_t b = request[i];
            if (NeedsEscape(b)) {
                out[m++] = kEscape;
                // Only the low two bits travel; UnstuffReply restores such a byte by setting the
                // bits of 0x7C.
                out[m++] = static_cast<uint8_t>(b & 3);
            } else {
                out[m++] = b;
            }
        }
    }
    out[m++] = kFrameEnd;
    return m;
}

uint8_t AddressByte(const CommandContext& cx) {
    uint32_t scale = static_cast<uint32_t>(cx.nScale);
    // Scale 5 gives 0x05 in mode 'T' and 0x85 in the others.
    if (cx.cMode != 'T') scale += 0x80;
    return static_cast<uint8_t>(scale);
}

namespace {

// The cast drops the upper half of the high character, so '1' and '2' pack to 0x12.
uint8_t PackDigits(char high, char low) {
    return static_cast<uint8_t>((static_cast<unsigned>(static_cast<uint8_t>(high)) << 4) |
                                (static_cast<uint8_t>(low) & 0x0F));
}

}  // namespace

int BuildRecordHeader(const CommandContext& cx, uint8_t* out) {
    out[0] = AddressByte(cx);
    out[1] = 0;
    out[2] = static_cast<uint8_t>(cx.cCmd);
    out[3] = static_cast<uint8_t>(cx.nFile);
    // The record goes low byte first: 300 is sent as 0x2C, 0x01.
    out[4] = static_cast<uint8_t>(cx.nRecord);
    out[5] = static_cast<uint8_t>(cx.nRecord >> 8);
    out[6] = static_cast<uint8_t>(cx.nSelector);
    return 7;
}

uint8_t SpecialCode(const CommandContext& cx) {
    return cx.nFile == 'J' || cx.nFile == 'H' ? static_cast<uint8_t>('J') : static_cast<uint8_t>(cx.nFile);
}

int BuildSpecialHeader(const CommandContext& cx, int deviceType, uint8_t* out) {
    out[0] = AddressByte(cx);
    out[1] = 0;
    if (cx.nFile == kPasswordCode) {
        char c[6] = {};
        if (cx.pBuffer != nullptr) {
            // Stops at the NUL, so a short text is filled up with zeros: "123" packs to 0x12,
            // 0x30, 0x00.
            for (int i = 0; i < 6 && cx.pBuffer[i] != '\0'; ++i) c[i] = cx.pBuffer[i];
        }
        out[2] = static_cast<uint8_t>(kPasswordCode);
        out[3] = PackDigits(c[0], c[1]);
        out[4] = PackDigits(c[2], c[3]);
        out[5] = PackDigits(c[4], c[5]);
        return 6;
    }
    const bool lockOrClear = cx.nFile == 'J' || cx.nFile == 'H';
    const bool converter = deviceType == 2 && lockOrClear;
    out[2] = SpecialCode(cx);
    out[3] = converter ? static_cast<uint8_t>('_') : static_cast<uint8_t>(cx.nSpecByte3);
    out[4] = converter ? static_cast<uint8_t>(0) : static_cast<uint8_t>(cx.nSpecByte4);
    out[5] = 0;
    out[6] = static_cast<uint8_t>(cx.nExtra);
    return 7;
}

namespace {

int BuildLabelOrBitmapHeader(const CommandContext& cx, uint8_t letter, uint8_t* out) {
    out[0] = AddressByte(cx);
    out[1] = 0;
    out[2] = letter;
    out[3] = static_cast<uint8_t>(cx.nFile);
    out[4] = static_cast<uint8_t>(cx.nFirst);
    // Only file 47 carries a high byte; for other files nFirst is cut to its low eight bits.
    out[5] = cx.nFile == 47 ? static_cast<uint8_t>(cx.nFirst >> 8) : static_cast<uint8_t>(0);
    out[6] = static_cast<uint8_t>(cx.nSelector);
    return 7;
}

}  // namespace

int BuildLabelHeader(const CommandContext& cx, uint8_t* out) { return BuildLabelOrBitmapHeader(cx, 'P', out); }

int BuildLabelWriteHeader(const CommandContext& cx, uint8_t* out) {
    return BuildLabelOrBitmapHeader(cx, 'Q', out);
}

// Needs a header already built, with its record in bytes 4 and 5.
void ExpectReplyRecord(CommandContext& cx, const uint8_t* header) {
    cx.g_RecLo = header[4];
    cx.g_RecHi = header[5];
}

int BuildNoAnswerFrame(const CommandContext& cx, uint8_t* out) {
    out[0] = AddressByte(cx);
    out[1] = 0;
    out[2] = static_cast<uint8_t>(cx.nFile);
    out[3] = static_cast<uint8_t>(cx.nExtra);
    return 4;
}

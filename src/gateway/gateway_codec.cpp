// SPDX-License-Identifier: MIT
#include "gateway/gateway_codec.h"

#include <cstdio>
#include <cstring>

#include "records/record_layout.h"
#include "records/translation.h"

// Builds the frames sent to the gateway, judges its answers to special commands and converts text
// fields between the OEM and ANSI character sets. Each builder fills fixed offsets in the caller's
// buffer, pads its numbers with zeros, then adds two check digits, ETX and a zero, and returns the
// length without that zero. Text has to be in its final character set before the check digits are
// computed.
void PadDecimal(char* dest, int32_t value, int width) {
    if (dest == nullptr || width <= 0) return;
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    // A number too long for its field keeps its last digits: 12345 in width 4 gives "2345".
    if (n >= width) {
        std::memcpy(dest, digits + (n - width), static_cast<size_t>(width));
        return;
    }
    std::memset(dest, '0', static_cast<size_t>(width - n));
    std::memcpy(dest + (width - n), digits, static_cast<size_t>(n));
}

// The digits are the byte sum modulo 100, tens first, so a sum of 1257 gives "57". Both ends of
// the range count, and no zero is written behind them.
void VandChecksum(char* dest, const uint8_t* frame, int first, int last) {
    unsigned sum = 0;
    for (int i = first; i <= last; ++i) sum += frame[i];
    dest[0] = static_cast<char>('0' + (sum / 10) % 10);
    dest[1] = static_cast<char>('0' + sum % 10);
}

bool VandCheckDigitsOk(const uint8_t* frame, int first, int last, int checkAt) {
    char digits[2];
    VandChecksum(digits, frame, first, last);
    return frame[checkAt] == static_cast<uint8_t>(digits[0]) && frame[checkAt + 1] == static_cast<uint8_t>(digits[1]);
}

// An answer is six bytes: 'b', the command code, two scale digits and two check digits over the
// first four. The code is compared before the check digits, so a damaged answer counts as spoiled
// only if it echoes this request's code. The scale is compared last, against the digits the
// request itself carried.
SpecialAnswer JudgeSpecialAnswer(const uint8_t* frame, int length, int32_t mode, const uint8_t* body, int n) {
    if (n != 6 || body[0] != 'b' || length < kVandPasswordLength) return SpecialAnswer::OtherFrame;
    if (body[1] != frame[2]) return SpecialAnswer::OtherFrame;
    if (!VandCheckDigitsOk(body, 0, 3, 4)) return SpecialAnswer::Spoiled;
    // The password frame names its scale once; the others in the field of
    // their mode, the other field being "00".
    const int at = frame[2] == 'O' ? 5 : mode == 'S' ? 9 : 11;
    return body[2] == frame[at] && body[3] == frame[at + 1] ? SpecialAnswer::Ours : SpecialAnswer::OtherScale;
}

namespace {

char* Chars(uint8_t* p) { return reinterpret_cast<char*>(p); }

// Check digits over offsets 1..n-1, ETX and a zero behind; returns the length.
int Close(uint8_t* out, int n) {
    // Summing from offset 1 leaves STX out of the check digits.
    VandChecksum(Chars(out + n), out, 1, n - 1);
    out[n + 2] = kEtx;
    out[n + 3] = 0;
    // The zero is not counted: 24 bytes become a length of 27, and out must hold 28.
    return n + 3;
}

}  // namespace

int BuildVandRequest(const CommandContext& cx, uint8_t* out) {
    out[0] = kStx;
    out[1] = cx.cCmd == 'P' ? '2' : '3';
    out[2] = static_cast<uint8_t>(cx.cMode);
    out[3] = ' ';
    PadDecimal(Chars(out + 4), cx.nScale, 2);
    out[6] = static_cast<uint8_t>(cx.szFile[0]);
    out[7] = static_cast<uint8_t>(cx.szFile[1]);
    PadDecimal(Chars(out + 8), cx.nFirst, 6);
    PadDecimal(Chars(out + 14), cx.nLast, 6);
    PadDecimal(Chars(out + 20), cx.nSelector, 4);
    return Close(out, 24);
}

int BuildVandSpecial(CommandContext& cx, uint8_t* out) {
    out[0] = kStx;
    out[1] = 'B';
    if (cx.nFile == 'O') {
        out[2] = 'O';
        out[3] = 'S';
        out[4] = ' ';
        // Written back to the context, so whatever reads nScale afterwards sees 0 as well.
        if (cx.nScale > 10) cx.nScale = 0;
        PadDecimal(Chars(out + 5), cx.nScale, 2);
        // A short password is filled with '0', and nothing past its end is read: "12" is sent as
        // "120000", a null buffer as "000000".
        bool ended = cx.pBuffer == nullptr;
        for (int i = 0; i < 6; ++i) {
            if (!ended && cx.pBuffer[i] == '\0') ended = true;
            out[7 + i] = ended ? static_cast<uint8_t>('0') : static_cast<uint8_t>(cx.pBuffer[i]);
        }
        return Close(out, 13);
    }
    out[2] = static_cast<uint8_t>(cx.nFile);
    std::memcpy(out + 3, "C10400", 6);
    if (cx.cMode == 'S') {
        PadDecimal(Chars(out + 9), cx.nScale, 2);
        std::memcpy(out + 11, "00", 2);
    } else {
        std::memcpy(out + 9, "00", 2);
        PadDecimal(Chars(out + 11), cx.nScale, 2);
    }
    if (cx.nFile == 'H') cx.nExtra = 0;
    out[13] = static_cast<uint8_t>('0' + cx.nExtra);
    return Close(out, 14);
}

// Null text builds a 'K' frame, any other text, even an empty one, an 'L' frame. Text that is too
// long returns 0 and leaves out untouched.
int BuildVandLabel(const CommandContext& cx, uint8_t* out, const char* text) {
    size_t n = 0;
    if (text != nullptr) {
        n = std::strlen(text);
        // The line end is dropped before the length is checked, so it does not count against the
        // limit.
        if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') n -= 2;
        if (n > static_cast<size_t>(kMaxVandLabelText)) return 0;
    }
    out[0] = kStx;
    out[1] = 'B';
    out[2] = text != nullptr ? 'L' : 'K';
    out[3] = static_cast<uint8_t>(cx.cMode);
    out[4] = ' ';
    PadDecimal(Chars(out + 5), cx.nScale, 2);
    out[7] = static_cast<uint8_t>(cx.szFile[0]);
    out[8] = static_cast<uint8_t>(cx.szFile[1]);
    out[9] = '0';
    out[10] = cx.nFile == 39 ? static_cast<uint8_t>('0' + cx.nExtra) : static_cast<uint8_t>('0');
    PadDecimal(Chars(out + 11), cx.nFirst, 2);
    out[13] = '0';
    out[14] = '0';
    if (n > 0) std::memcpy(out + 15, text, n);
    return Close(out, 15 + static_cast<int>(n));
}

int BuildVandRecordFrame(const CommandContext& cx, uint8_t* out, const char* line, int n, const char* end) {
    out[0] = kStx;
    std::memcpy(out + 1, line, static_cast<size_t>(n));
    out[n + 1] = static_cast<uint8_t>(end[0]);
    out[n + 2] = static_cast<uint8_t>(end[1]);
    // Converted before the check digits, which must cover the bytes as sent. The length n + 1
    // takes in STX and the line, so no field can reach the two end bytes.
    VandFieldsToOem(cx, out, n + 1);
    // The end bytes stay out of the sum. For n = 10 the line fills offsets 1 to 10, the end bytes
    // 11 and 12, the digits 13 and 14.
    VandChecksum(Chars(out + n + 3), out, 1, n);
    out[n + 5] = kEtx;
    out[n + 6] = 0;
    return n + 6;
}

int BuildVandEndFrame(uint8_t* out) {
    // Laid out like a record frame whose line is the single byte kEot, with CR and LF as its end
    // bytes.
    const uint8_t frame[] = {kStx, kEot, '\r', '\n', '0', '4', kEtx, 0};
    std::memcpy(out, frame, sizeof frame);
    return kVandEndFrameLength;
}

int BuildVandLineFrame(uint8_t* out, char letter) {
    out[0] = kStx;
    std::memcpy(out + 1, "E0000", 5);
    out[6] = static_cast<uint8_t>(letter);
    VandChecksum(Chars(out + 7), out, 1, 6);
    out[9] = kEtx;
    out[10] = 0;
    return kVandLineFrameLength;
}

namespace {

// Calls convert(start, length) for every text field of the layout.
template <class Convert>
void ForEachTextField(const CommandContext& cx, int pluStart, int shift, Convert convert) {
    if (cx.pLayout == nullptr || cx.pLayout->entries == nullptr) return;
    for (const LayoutEntry* e = cx.pLayout->entries; e->code != FldEnd; ++e) {
        if (e->code != FldText) continue;
        // For file 1 the layout's own offset is ignored and the caller's fixed start is used.
        const int start = cx.nFile == 1 ? pluStart : e->offset + shift;
        convert(start, static_cast<int>(e->length));
    }
}

// The part of [start, start + n) that lies inside [0, length).
bool Clip(int length, int* start, int* n) {
    if (*start < 0 || *start >= length) return false;
    // A field of 10 starting at 8 in a line of 12 is cut to 4.
    if (*n > length - *start) *n = length - *start;
    return *n > 0;
}

}  // namespace

void VandFieldsToAnsi(CommandContext& cx, char* line, int length) {
    if (line == nullptr) return;
    // The line has no STX in front, so its offsets are one lower than in the frame: 16 here
    // against 17, and a shift of -1 against 0.
    ForEachTextField(cx, 16, -1, [&](int start, int n) {
        if (!Clip(length, &start, &n)) return;
        OemFieldToAnsi(cx, reinterpret_cast<const uint8_t*>(line + start), line + start, n);
    });
}

void VandFieldsToOem(const CommandContext& cx, uint8_t* frame, int length) {
    if (frame == nullptr) return;
    ForEachTextField(cx, 17, 0, [&](int start, int n) {
        if (!Clip(length, &start, &n)) return;
        // Source and destination are the same bytes, so the field keeps its place and length in
        // the frame.
        AnsiFieldToOem(reinterpret_cast<const char*>(frame + start), frame + start, n);
    });
}

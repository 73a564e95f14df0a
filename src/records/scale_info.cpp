// SPDX-License-Identifier: MIT
#include "records/scale_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The two characters are copied out because pair has no terminator of its own and strtol would run
// on into the pairs behind it. Conversion stops at the first character that is not hexadecimal, so
// "4G" gives 4 and "G4" gives 0.
long PairValue(const char* pair) {
    const char digits[3] = {pair[0], pair[1], '\0'};
    return std::strtol(digits, nullptr, 16);
}

char* Copy(char* out, const char* from, int n) {
    std::memcpy(out, from, static_cast<size_t>(n));
    return out + n;
}

}  // namespace

void ConfigurationLine::Clear() {
    std::memset(text, '0', sizeof text - 1);
    text[sizeof text - 1] = '\0';
}

int32_t ConfigurationLine::Read(SurveyLink& link, int32_t scale, int32_t type) {
    Clear();
    const int32_t result = link.ReadConfiguration(scale, type, text, kRoom);
    if (result != 0) {
        // What a failed read left behind is not this scale's configuration.
        Clear();
        return result;
    }
    // A line that fills the whole room may come without a NUL; this one keeps strcspn inside text.
    text[kRoom - 1] = '\0';
    const size_t end = std::strcspn(text, "\r\n");
    // Overwrites the line end and the NUL behind it but spares the last byte: with end at 60,
    // characters 60 to 254 become '0'.
    std::memset(text + end, '0', sizeof text - 1 - end);
    return result;
}

int HexPairToDecimal(const char* pair, int width, char* out) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%ld", PairValue(pair));
    // "0A" with width 4 gives n = 2 and pad = 2, hence "0010".
    const int pad = width > n ? width - n : 0;
    std::memset(out, '0', static_cast<size_t>(pad));
    // The extra byte is the NUL, which AppendScaleInfo overwrites with the next separator.
    std::memcpy(out + pad, digits, static_cast<size_t>(n) + 1);
    return pad + n;
}

// out needs room for count + 1 characters. "41420043" with count 4 gives "AB" and returns 2.
int HexPairsToText(const char* pairs, int count, char* out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char byte = static_cast<char>(PairValue(pairs + 2 * i) & 0xFF);
        if (byte == '\0') break;
        // A line end in a scale's name would cut its information line in two.
        out[n++] = byte == '\r' || byte == '\n' ? ' ' : byte;
    }
    out[n] = '\0';
    return n;
}

char* AppendScaleInfo(char* out, int32_t number, const ConfigurationLine& names,
                      const ConfigurationLine& setup, const ConfigurationLine& scale) {
    char head[16];
    const int h = std::snprintf(head, sizeof head, "T %02d ", static_cast<int>(number));
    char* p = Copy(out, head, h);
    p += HexPairsToText(names.text + 10, 15, p);
    *p++ = ' ';
    p += HexPairToDecimal(names.text + 46, 4, p);
    *p++ = ' ';
    p += HexPairToDecimal(setup.text + 10, 2, p);
    *p++ = ' ';
    p += HexPairToDecimal(setup.text + 12, 2, p);
    *p++ = ' ';
    p += HexPairToDecimal(setup.text + 18, 2, p);
    *p++ = ' ';
    // Copied as hexadecimal characters, data bytes 8 and 9, without conversion to decimal.
    p = Copy(p, setup.text + 26, 4);
    *p++ = ' ';
    p = Copy(p, setup.text + 34, 2);
    *p++ = ' ';
    p = Copy(p, scale.text + 42, 2);
    *p++ = ' ';
    p = Copy(p, scale.text + 56, 6);
    *p++ = ' ';
    p += HexPairToDecimal(scale.text + 53, 4, p);
    *p++ = '\r';
    *p++ = '\n';
    *p = '\0';
    return p;
}

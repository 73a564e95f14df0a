// SPDX-License-Identifier: MIT
#include "locale_text.h"

#include <cstdint>
#include <cstdio>

#include "vand.h"

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The place of byte at in text: its line, as vand_write cuts lines (after
// an LF, or after a CR where no LF follows), and its column in characters.
void Place(const std::string& text, size_t at, size_t* line, size_t* column) {
    *line = 1;
    size_t start = 0;
    const size_t lastLf = text.rfind('\n');
    for (size_t i = 0; i < at; ++i) {
        const bool lf = text[i] == '\n';
        const bool cr = text[i] == '\r' && (lastLf == std::string::npos || lastLf < i);
        if (lf || cr) ++*line, start = i + 1;
    }
    // What precedes at converted, so it is UTF-8: a character per lead byte.
    *column = 1;
    for (size_t i = start; i < at; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) ++*column;
}

// What stands at: a whole UTF-8 character, shown with its code point, or a
// byte that is no UTF-8.
std::string Shown(const std::string& text, size_t at) {
    uint32_t cp = 0;
    const size_t length = Utf8CharacterAt(text, at, &cp);
    char shown[96];
    if (length != 0 && cp >= 0xA0)
        std::snprintf(shown, sizeof shown, "'%s' (U+%04X) is not in the scales' code page (Windows-1252)",
                      text.substr(at, length).c_str(), static_cast<unsigned>(cp));
    else if (length != 0)
        std::snprintf(shown, sizeof shown, "U+%04X is not in the scales' code page (Windows-1252)",
                      static_cast<unsigned>(cp));
    else
        std::snprintf(shown, sizeof shown, "the byte 0x%02X is not UTF-8 (--raw sends bytes as they are)",
                      static_cast<unsigned char>(text[at]));
    return shown;
}

}  // namespace

bool ToScaleText(const std::string& given, TextForm form, std::string* out, std::string* why) {
    if (form == TextForm::Bytes) {
        *out = given;
        return true;
    }
    // A file saved "UTF-8 with BOM" begins with a mark that is no text.
    const std::string text = given.rfind("\xEF\xBB\xBF", 0) == 0 ? given.substr(3) : given;
    // Never longer than the UTF-8 it comes from.
    std::string converted(text.size() + 1, '\0');
    size_t needed = 0, badAt = 0;
    const int code = vand_utf8_to_cp1252(text.data(), text.size(), &converted[0], converted.size(), &needed, &badAt);
    if (code == VAND_E_ENCODING) {
        size_t line = 0, column = 0;
        Place(text, badAt, &line, &column);
        *why = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + Shown(text, badAt);
        return false;
    }
    if (code != VAND_OK) {
        *why = vand_strerror(code);
        return false;
    }
    converted.resize(needed - 1);
    *out = converted;
    return true;
}

std::string FromScaleText(const std::string& cp1252, TextForm form) {
    if (form == TextForm::Bytes) return cp1252;
    // Three bytes at most for each.
    std::string converted(cp1252.size() * 3 + 1, '\0');
    size_t needed = 0;
    if (vand_cp1252_to_utf8(cp1252.data(), cp1252.size(), &converted[0], converted.size(), &needed) != VAND_OK)
        return cp1252;
    converted.resize(needed - 1);
    return converted;
}

std::string TextAsUtf8(const std::string& text, TextForm form) {
    return form == TextForm::Utf8 ? text : FromScaleText(text, TextForm::Utf8);
}

size_t Utf8CharacterAt(const std::string& text, size_t at, uint32_t* codePoint) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
        if (codePoint != nullptr) *codePoint = b;
        return 1;
    }
    const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    uint32_t cp = length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (!IsContinuation(c)) return 0;
        cp = cp << 6 | (c & 0x3Fu);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (codePoint != nullptr) *codePoint = cp;
    return length;
}

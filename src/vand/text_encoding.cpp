// SPDX-License-Identifier: MIT
// The text encoding of a handle, and the conversions callers may make
// themselves, before a handle is open.
#include <cstring>
#include <new>
#include <string>

#include "records/cp1252.h"
#include "vand/handle.h"

namespace {

int Deliver(const std::string& text, char* out, size_t size, size_t* needed) {
    if (needed != nullptr) *needed = text.size() + 1;
    if (text.size() + 1 > size) return VAND_E_BUFFER;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return VAND_OK;
}

}  // namespace

extern "C" {

int vand_set_text_encoding(vand_t* h, int encoding) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        // Taken as a number: a caller may pass any.
        if (encoding != VAND_TEXT_CP1252 && encoding != VAND_TEXT_UTF8) return VAND_E_ARGUMENT;
        self.textEncoding = static_cast<vand_text_encoding>(encoding);
        return VAND_OK;
    });
}

int vand_utf8_to_cp1252(const char* text, size_t length, char* out, size_t size, size_t* needed, size_t* bad_at) {
    if ((text == nullptr && length != 0) || (out == nullptr && size != 0)) return VAND_E_ARGUMENT;
    try {
        std::string converted;
        cp1252::Stop stop;
        if (!cp1252::AppendCp1252(text, length, converted, &stop)) {
            if (bad_at != nullptr) *bad_at = stop.at;
            return VAND_E_ENCODING;
        }
        return Deliver(converted, out, size, needed);
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

int vand_cp1252_to_utf8(const char* text, size_t length, char* out, size_t size, size_t* needed) {
    if ((text == nullptr && length != 0) || (out == nullptr && size != 0)) return VAND_E_ARGUMENT;
    try {
        std::string converted;
        cp1252::AppendUtf8(text, length, converted);
        return Deliver(converted, out, size, needed);
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

}  // extern "C"

// SPDX-License-Identifier: MIT
// UTF-8 <-> Windows-1252 of any bytes, and a handle's UTF-8 write text cut
// into the lines the flows are given.
//
// Input: any bytes, taken once as UTF-8 and once as Windows-1252; up to the
// first NUL, as a write text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/cp1252.h"
#include "vand/write_text.h"

namespace {

void ConvertsBothWays(const char* data, size_t size) {
    std::string cp;
    cp1252::Stop stop;
    const bool all = cp1252::AppendCp1252(data, size, cp, &stop);
    const size_t upTo = all ? size : stop.at;
    if (!all && (stop.length == 0 || stop.at + stop.length > size)) std::abort();
    std::string back;
    cp1252::AppendUtf8(cp.data(), cp.size(), back);
    // What converted is the input itself, byte for byte.
    if (back != std::string(data, upTo)) std::abort();

    std::string utf8;
    cp1252::AppendUtf8(data, size, utf8);
    if (utf8.size() != cp1252::Utf8Length(data, size)) std::abort();
    std::string again;
    if (!cp1252::AppendCp1252(utf8.data(), utf8.size(), again, nullptr) || again != std::string(data, size))
        std::abort();
}

void CutsAsTheCallerWrote(const char* text) {
    const Utf8WriteText w(text);
    const char* converted = w.converted();
    const size_t n = std::strlen(converted), length = std::strlen(text);
    const size_t end = w.stopped() ? w.stopAt() : length;
    if (w.Original(n) != end) std::abort();
    if (w.stopped() && (w.stopLength() == 0 || w.stopAt() + w.stopLength() > length || w.stopColumn() == 0))
        std::abort();
    size_t last = 0;
    for (size_t k = 0; k <= n; ++k) {
        const size_t at = w.Original(k);
        if (at < last || at > end) std::abort();
        // A line's end in the converted text is the same byte in the caller's.
        if (k > 0 && (converted[k - 1] == '\n' || converted[k - 1] == '\r') && text[at - 1] != converted[k - 1])
            std::abort();
        last = at;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    ConvertsBothWays(bytes, size);
    const std::string text(bytes, size);
    CutsAsTheCallerWrote(text.c_str());
    return 0;
}

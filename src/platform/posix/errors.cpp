// SPDX-License-Identifier: MIT
// System error numbers of the POSIX backend: errno and its strerror text.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace plat {

namespace {

// strerror_r comes in two shapes (XSI returns int, GNU returns the text);
// overloads pick whichever the C library declares.
[[maybe_unused]] const char* errorTextOf(int result, const char* buf) { return result == 0 ? buf : nullptr; }
[[maybe_unused]] const char* errorTextOf(const char* result, const char*) { return result; }

}  // namespace

uint32_t lastError() { return static_cast<uint32_t>(errno); }

void setLastError(uint32_t code) { errno = static_cast<int>(code); }

size_t errorText(uint32_t code, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    char scratch[256];
    scratch[0] = '\0';
    const char* text = errorTextOf(strerror_r(static_cast<int>(code), scratch, sizeof scratch), scratch);
    int n = (text != nullptr && text[0] != '\0')
                ? snprintf(out, cap, "%s", text)
                : snprintf(out, cap, "Unknown error %u", static_cast<unsigned>(code));
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

}  // namespace plat

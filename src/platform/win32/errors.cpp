// SPDX-License-Identifier: MIT
// System error numbers of the Windows backend: GetLastError and the system
// message table.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace plat {

uint32_t lastError() { return static_cast<uint32_t>(GetLastError()); }

void setLastError(uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

size_t errorText(uint32_t code, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    size_t length;
    if (n == 0 || text == nullptr) {
        int w = snprintf(out, cap, "Unknown error %lu", static_cast<unsigned long>(code));
        length = w < 0 ? 0 : static_cast<size_t>(w) < cap ? static_cast<size_t>(w) : cap - 1;
        out[length] = '\0';
    } else {
        // The text as the system gives it, line break included.
        length = n < cap ? n : cap - 1;
        memcpy(out, text, length);
        out[length] = '\0';
    }
    if (text != nullptr) LocalFree(text);
    return length;
}

}  // namespace plat

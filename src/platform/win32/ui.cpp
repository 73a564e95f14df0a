// SPDX-License-Identifier: MIT
// Warning boxes and debugger output of the Windows backend.
#include <windows.h>

#include "platform/platform.h"

namespace plat {

void warningBox(const char* text, const char* caption) {
    MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "", MB_OK | MB_ICONSTOP);
}

void debugOutput(const char* text) { OutputDebugStringA(text != nullptr ? text : ""); }

}  // namespace plat

// SPDX-License-Identifier: MIT
// Warning boxes for failures of the library's own machinery.
#include <cstdio>

#include "trace/trace.h"

namespace {
// Builds a bounded message on the stack and shows it in a warning box; a null name prints as
// empty.
const char kCaption[] = "Application Error";
}

void WarnFailed(const char* what) {
    char text[512];
    snprintf(text, sizeof text, "WARNING: %s Failed", what != nullptr ? what : "");
    plat::warningBox(text, kCaption);
}

void WarnFailedLastError(const char* what) {
    uint32_t code = plat::lastError();
    // With no error code set there is no reason to print, so no box appears at all.
    if (code == 0) return;
    char reason[512];
    plat::errorText(code, reason, sizeof reason);
    char text[1024];
    snprintf(text, sizeof text, "WARNING: %s Failed with the following error: \n%s",
             what != nullptr ? what : "", reason);
    plat::warningBox(text, kCaption);
}

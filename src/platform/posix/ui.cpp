// SPDX-License-Identifier: MIT
// Warning boxes and debugger output of the POSIX backend. There is no desktop
// to put a box on: a warning is one line on stderr, and the library must never
// stall its host for it, so a line that stderr cannot take at once is dropped.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace plat {

namespace {

// Writes text as one line: line breaks inside become spaces. A pipe that
// reports room takes up to PIPE_BUF bytes whole, and the line stays shorter.
void writeLineToStderr(const char* prefix, const char* text) {
    char line[1024];
    size_t n = 0;
    auto add = [&](const char* s) {
        for (; s != nullptr && *s != '\0' && n < sizeof line - 1; ++s) {
            line[n++] = (*s == '\r' || *s == '\n') ? ' ' : *s;
        }
    };
    add(prefix);
    add(text);
    while (n > 0 && line[n - 1] == ' ') --n;
    line[n++] = '\n';

    pollfd pfd{STDERR_FILENO, POLLOUT, 0};
    if (poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLOUT) == 0) return;
    ssize_t written = write(STDERR_FILENO, line, n);
    (void)written;
}

}  // namespace

void warningBox(const char* text, const char* caption) {
    char prefix[128];
    snprintf(prefix, sizeof prefix, "%s: ", caption != nullptr ? caption : "");
    writeLineToStderr(prefix, text);
}

void debugOutput(const char* text) {
    if (getenv("VANDDLL_DEBUG") == nullptr) return;
    writeLineToStderr("VandDll: ", text);
}

}  // namespace plat

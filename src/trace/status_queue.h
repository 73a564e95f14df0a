// SPDX-License-Identifier: MIT
// One queued trace line: a node of the status message queue, with its text
// stored right behind it in the same allocation.
#pragma once

#include <cstddef>

struct StatusNode {
    StatusNode* next;
    size_t length;  // text bytes, without the terminating zero

    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

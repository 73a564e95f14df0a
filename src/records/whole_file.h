// SPDX-License-Identifier: MIT
// A file written for a caller (a picture, a label) appears complete or not at
// all: its bytes go to a new file beside the target, which takes the target's
// name only once everything is written. Whatever ends earlier (a failed
// record, a write error, the object's end) removes that file, and a file of
// the target's name stays as it was.
#pragma once

#include <cstddef>

#include "platform/platform.h"

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile() { Discard(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the file beside target; false when none can be made (no such
    // folder, no right to write there, a name too long).
    bool Create(const char* target);
    bool Write(const void* data, size_t n);
    // Closes the file and gives it the target's name, replacing a file of
    // that name. False when either fails; nothing is left behind then.
    bool Commit();
    // Closes and removes the file; nothing happens when none is open.
    void Discard();

    static constexpr size_t kMaxPath = 4096;

private:
    plat::File* file_ = nullptr;
    bool failed_ = false;
    char target_[kMaxPath] = {};
    char temp_[kMaxPath + 16] = {};
};

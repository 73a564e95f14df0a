// SPDX-License-Identifier: MIT
// A file written for a caller (a picture, a label) appears complete or not at
// all: its bytes go to a new file beside the target, which takes the target's
// name only once everything is written. Whatever ends earlier (a failed
// record, a write error, the object's end) removes that file, and a file of
// the target's name stays as it was.
//
// Only a regular file is ever replaced, and it keeps its permissions; a
// directory, a device, a pipe or a read-only file at the path is refused
// before anything is written. A symbolic link is followed: the file it leads
// to is replaced and the link stays (one that leads nowhere is refused).
#pragma once

#include <cstddef>

#include "platform/platform.h"

class WholeFile {
public:
    enum class Outcome {
        Ready,
        NotAFile,      // a directory, a device, a pipe, a link leading nowhere
        ReadOnly,      // a file there that may not be written
        CannotCreate,  // no such folder, no right to write there, a name too long
    };

    WholeFile() = default;
    ~WholeFile() { Discard(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Looks at the target and creates the file beside it; anything but Ready
    // leaves nothing behind.
    Outcome Create(const char* target);
    bool Write(const void* data, size_t n);
    // Closes the file and gives it the target's name, replacing the file of
    // that name. False when either fails, or when the target is no longer
    // what Create found; nothing is left behind then.
    bool Commit();
    // Closes and removes the file; nothing happens when none is open.
    void Discard();

    // The trace text of an outcome other than Ready.
    static const char* Text(Outcome outcome);

    static constexpr size_t kMaxPath = 4096;

private:
    plat::File* file_ = nullptr;
    bool failed_ = false;
    char target_[kMaxPath] = {};
    char temp_[kMaxPath + 16] = {};
};

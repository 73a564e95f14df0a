// SPDX-License-Identifier: MIT
#include "records/whole_file.h"

#include <cstdio>
#include <cstring>

namespace {

// A name left behind by a process that died mid-write is not reused; the
// next free one is taken.
constexpr int kNameAttempts = 100;

}  // namespace

bool WholeFile::Create(const char* target) {
    Discard();
    if (target == nullptr || target[0] == '\0') return false;
    const size_t length = std::strlen(target);
    if (length >= kMaxPath) return false;
    std::memcpy(target_, target, length + 1);
    for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
        if (attempt == 0)
            std::snprintf(temp_, sizeof temp_, "%s.part", target);
        else
            std::snprintf(temp_, sizeof temp_, "%s.part%d", target, attempt);
        file_ = plat::fileCreateNew(temp_);
        if (file_ == nullptr && !plat::fileExists(temp_)) break;  // no such folder, no right to write
    }
    failed_ = false;
    return file_ != nullptr;
}

bool WholeFile::Write(const void* data, size_t n) {
    if (file_ == nullptr || failed_) return false;
    if (!plat::fileWrite(file_, data, n)) failed_ = true;
    return !failed_;
}

bool WholeFile::Commit() {
    if (file_ == nullptr) return false;
    const bool closed = plat::fileClose(file_);
    file_ = nullptr;
    if (failed_ || !closed || !plat::fileReplace(temp_, target_)) {
        plat::fileRemove(temp_);
        return false;
    }
    return true;
}

void WholeFile::Discard() {
    if (file_ == nullptr) return;
    plat::fileClose(file_);
    file_ = nullptr;
    plat::fileRemove(temp_);
}

// SPDX-License-Identifier: MIT
#include "records/whole_file.h"

#include <cstdio>
#include <cstring>

namespace {

// A name left behind by a process that died mid-write is not reused; the
// next free one is taken.
constexpr int kNameAttempts = 100;

// What a target found by fileTarget means for the file to be written.
WholeFile::Outcome OutcomeOf(plat::FileTarget kind) {
    switch (kind) {
        case plat::FileTarget::Missing:
        case plat::FileTarget::Regular: return WholeFile::Outcome::Ready;
        case plat::FileTarget::ReadOnly: return WholeFile::Outcome::ReadOnly;
        case plat::FileTarget::NotAFile: break;
    }
    return WholeFile::Outcome::NotAFile;
}

}  // namespace

WholeFile::Outcome WholeFile::Create(const char* target) {
    Discard();
    failed_ = false;
    if (target == nullptr || target[0] == '\0') return Outcome::CannotCreate;
    plat::FileTarget kind = plat::FileTarget::Missing;
    if (!plat::fileTarget(target, &kind, target_, sizeof target_)) return Outcome::CannotCreate;
    const Outcome found = OutcomeOf(kind);
    if (found != Outcome::Ready) return found;
    const char* replacing = kind == plat::FileTarget::Regular ? target_ : nullptr;
    for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
        if (attempt == 0)
            std::snprintf(temp_, sizeof temp_, "%s.part", target_);
        else
            std::snprintf(temp_, sizeof temp_, "%s.part%d", target_, attempt);
        file_ = plat::fileCreateNew(temp_, replacing);
        if (file_ == nullptr && !plat::fileExists(temp_)) break;  // no such folder, no right to write
    }
    return file_ != nullptr ? Outcome::Ready : Outcome::CannotCreate;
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
    // Whatever took the target's place while the file was written (a
    // directory, a device) is not replaced either.
    plat::FileTarget kind = plat::FileTarget::NotAFile;
    char now[kMaxPath];
    const bool still = plat::fileTarget(target_, &kind, now, sizeof now) && OutcomeOf(kind) == Outcome::Ready &&
                       std::strcmp(now, target_) == 0;
    if (failed_ || !closed || !still || !plat::fileReplace(temp_, target_)) {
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

const char* WholeFile::Text(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ready: return "File ready";
        case Outcome::NotAFile: return "Path is not a regular file";
        case Outcome::ReadOnly: return "File at the path is read-only";
        case Outcome::CannotCreate: break;
    }
    return "File cannot be created";
}

// SPDX-License-Identifier: MIT
#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ports.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

#ifdef _WIN32

std::string LastErrorText() { return SystemErrorText(static_cast<int>(GetLastError())); }

// The path a write replaces, or *why when nothing may be written there.
bool Target(const std::string& path, std::string* target, std::string* why) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = path + " is not a regular file";
        return false;
    }
    *target = path;
    return true;
}

bool WriteFresh(const std::string& fresh, const std::string&, const std::string& text, std::string* why) {
    const HANDLE f = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        *why = "cannot write " + fresh + ": " + LastErrorText();
        return false;
    }
    // Opened as a disk file: a device name (NUL, COM1) gives another type.
    bool ok = GetFileType(f) == FILE_TYPE_DISK;
    if (!ok) *why = fresh + " is not a regular file";
    DWORD written = 0;
    if (ok && !text.empty()) {
        ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 && written == text.size();
        if (!ok) *why = "cannot write " + fresh + ": " + LastErrorText();
    }
    CloseHandle(f);
    return ok;
}

bool Move(const std::string& fresh, const std::string& target, std::string* why) {
    // rename() there does not replace a file that is there already.
    if (MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    *why = "cannot rename " + fresh + ": " + LastErrorText();
    return false;
}

#else

bool Target(const std::string& path, std::string* target, std::string* why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            *why = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        // A link that leads nowhere would be replaced by a file of its own.
        if (lstat(path.c_str(), &st) == 0) {
            *why = path + " is a link to nothing";
            return false;
        }
        *target = path;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = path + " is not a regular file";
        return false;
    }
    // The file a link leads to is the one replaced; the link stays.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    *target = resolved;
    return true;
}

bool WriteFresh(const std::string& fresh, const std::string& target, const std::string& text, std::string* why) {
    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0;
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = "cannot write " + fresh + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    // A replaced file keeps who may read it.
    if (replacing && fchmod(fd, old.st_mode & 07777) != 0) ok = false;
    for (size_t at = 0; ok && at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else at += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (!ok) *why = "cannot write " + fresh + ": " + std::strerror(errno);
    if (close(fd) != 0 && ok) {
        *why = "cannot write " + fresh + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool Move(const std::string& fresh, const std::string& target, std::string* why) {
    if (std::rename(fresh.c_str(), target.c_str()) == 0) return true;
    *why = "cannot rename " + fresh + ": " + std::strerror(errno);
    return false;
}

#endif

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* why) {
    std::string target;
    if (!Target(path, &target, why)) return false;
    const std::string fresh = target + ".new";
    // A file left by an earlier run that was stopped half-way.
    std::remove(fresh.c_str());
    if (!WriteFresh(fresh, target, text, why) || !Move(fresh, target, why)) {
        std::remove(fresh.c_str());
        return false;
    }
    return true;
}

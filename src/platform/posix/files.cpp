// SPDX-License-Identifier: MIT
// Plain files of the POSIX backend: the trace log and its rotation, and the
// files written for a caller (pictures, labels).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace plat {

struct File {
    int fd;
};

bool fileExists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

int64_t fileSize(const char* path) {
    if (path == nullptr) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    close(fd);
    return size;
}

bool fileRemove(const char* path) { return path != nullptr && unlink(path) == 0; }

bool fileRename(const char* from, const char* to) {
    return from != nullptr && to != nullptr && rename(from, to) == 0;
}

bool fileReplace(const char* from, const char* to) { return fileRename(from, to); }

namespace {

bool copyPath(const char* from, char* to, size_t cap) {
    const size_t length = std::strlen(from);
    if (length >= cap) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(to, from, length + 1);
    return true;
}

}  // namespace

bool fileTarget(const char* path, FileTarget* kind, char* resolved, size_t cap) {
    if (path == nullptr || kind == nullptr || resolved == nullptr || cap == 0) {
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        // Nothing there, or a folder on the way missing: making the file
        // tells whether it can be made.
        *kind = FileTarget::Missing;
        return copyPath(path, resolved, cap);
    }
    if (!S_ISLNK(st.st_mode)) {
        *kind = !S_ISREG(st.st_mode)        ? FileTarget::NotAFile
                : access(path, W_OK) != 0 ? FileTarget::ReadOnly
                                          : FileTarget::Regular;
        return copyPath(path, resolved, cap);
    }
    // The new file goes beside the one the link leads to, and replaces it.
    char* linked = realpath(path, nullptr);
    if (linked == nullptr || stat(linked, &st) != 0) {
        std::free(linked);
        *kind = FileTarget::NotAFile;
        return copyPath(path, resolved, cap);
    }
    *kind = !S_ISREG(st.st_mode)          ? FileTarget::NotAFile
            : access(linked, W_OK) != 0 ? FileTarget::ReadOnly
                                        : FileTarget::Regular;
    const bool copied = copyPath(linked, resolved, cap);
    std::free(linked);
    return copied;
}

namespace {

File* openFile(const char* path, int flags, mode_t mode = 0644) {
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    File* f = new (std::nothrow) File{fd};
    if (f == nullptr) {
        close(fd);
        errno = ENOMEM;
    }
    return f;
}

}  // namespace

File* fileCreateNew(const char* path, const char* replacing) {
    struct stat old;
    const bool like = replacing != nullptr && stat(replacing, &old) == 0 && S_ISREG(old.st_mode);
    // Made private first: the old file's bits are given once it is ours.
    File* f = openFile(path, O_WRONLY | O_CREAT | O_EXCL, like ? 0600 : 0644);
    if (f == nullptr || !like) return f;
    // Root may give the file back to its owner; anyone may give it a group
    // of theirs. Otherwise it stays the maker's.
    if (fchown(f->fd, old.st_uid, old.st_gid) != 0 && fchown(f->fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    if (fchmod(f->fd, old.st_mode & 0777) != 0) {
        const int error = errno;
        close(f->fd);
        delete f;
        unlink(path);
        errno = error;
        return nullptr;
    }
    return f;
}

File* fileOpenAppend(const char* path) { return openFile(path, O_WRONLY | O_CREAT | O_APPEND); }

bool fileWrite(File* f, const void* data, size_t n, size_t* written) {
    if (written != nullptr) *written = 0;
    if (f == nullptr) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(f->fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        if (written != nullptr) *written += static_cast<size_t>(w);
    }
    return true;
}

bool fileClose(File* f) {
    if (f == nullptr) {
        errno = EBADF;
        return false;
    }
    bool ok = close(f->fd) == 0;
    delete f;
    return ok;
}

}  // namespace plat

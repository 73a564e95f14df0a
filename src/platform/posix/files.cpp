// SPDX-License-Identifier: MIT
// Plain files of the POSIX backend: the trace log and its rotation, and the
// files written for a caller (pictures, labels).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

File* openFile(const char* path, int flags) {
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    File* f = new (std::nothrow) File{fd};
    if (f == nullptr) {
        close(fd);
        errno = ENOMEM;
    }
    return f;
}

}  // namespace

File* fileCreateNew(const char* path) { return openFile(path, O_WRONLY | O_CREAT | O_EXCL); }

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

// SPDX-License-Identifier: MIT
// Plain files of the Windows backend: the trace log and its rotation, and the
// files written for a caller (pictures, labels). A
// file is held without sharing while it is open, so no other program writes
// into the middle of a batch.
#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace plat {

struct File {
    HANDLE handle;
};

bool fileExists(const char* path) {
    return path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int64_t fileSize(const char* path) {
    if (path == nullptr) return -1;
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size;
    int64_t result = GetFileSizeEx(h, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
    CloseHandle(h);
    return result;
}

bool fileRemove(const char* path) { return path != nullptr && DeleteFileA(path) != 0; }

bool fileRename(const char* from, const char* to) {
    return from != nullptr && to != nullptr && MoveFileA(from, to) != 0;
}

bool fileReplace(const char* from, const char* to) {
    return from != nullptr && to != nullptr && MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

File* fileCreateNew(const char* path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    File* f = new (std::nothrow) File{h};
    if (f == nullptr) {
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

File* fileOpenAppend(const char* path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
        DWORD error = GetLastError();
        CloseHandle(h);
        SetLastError(error);
        return nullptr;
    }
    File* f = new (std::nothrow) File{h};
    if (f == nullptr) {
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

bool fileWrite(File* f, const void* data, size_t n, size_t* written) {
    if (written != nullptr) *written = 0;
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD done = 0;
        BOOL ok = WriteFile(f->handle, p, chunk, &done, nullptr);
        if (written != nullptr) *written += done;
        if (!ok) return false;
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += done;
        n -= done;
    }
    return true;
}

bool fileClose(File* f) {
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    bool ok = CloseHandle(f->handle) != 0;
    delete f;
    return ok;
}

}  // namespace plat

// SPDX-License-Identifier: MIT
// Plain files of the Windows backend: the trace log and its rotation, and the
// files written for a caller (pictures, labels). A
// file is held without sharing while it is open, so no other program writes
// into the middle of a batch.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"

namespace plat {

namespace {

// A path made full (a folder before it) for the calls that want one.
constexpr DWORD kFullPathRoom = 4096 + 64;

}  // namespace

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
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD old = GetFileAttributesA(to);
    if (old == INVALID_FILE_ATTRIBUTES) return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
    // ReplaceFile gives the new file the old one's access rules, as a file
    // written in place keeps them. Some implementations take full paths only.
    char fullTo[kFullPathRoom];
    char fullFrom[kFullPathRoom];
    const DWORD t = GetFullPathNameA(to, sizeof fullTo, fullTo, nullptr);
    const DWORD f = GetFullPathNameA(from, sizeof fullFrom, fullFrom, nullptr);
    const bool full = t > 0 && t < sizeof fullTo && f > 0 && f < sizeof fullFrom;
    if (!ReplaceFileA(full ? fullTo : to, full ? fullFrom : from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
        // It may fail after the old file went away; the new one then still
        // has to take the name.
        if (GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES) return false;
        if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return false;
    }
    // The attributes too, where the replacement did not carry them over;
    // the archive bit is the new content's own (it has changed).
    constexpr DWORD kCarried =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesA(to);
    if (now != INVALID_FILE_ATTRIBUTES && (now & kCarried) != (old & kCarried)) {
        const DWORD keep = (now & FILE_ATTRIBUTE_ARCHIVE) | (old & kCarried);
        SetFileAttributesA(to, keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL);
    }
    return true;
}

namespace {

bool copyPath(const char* from, char* to, size_t cap) {
    const size_t length = std::strlen(from);
    if (length >= cap) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return false;
    }
    std::memcpy(to, from, length + 1);
    return true;
}

FileTarget kindOf(DWORD attributes) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return FileTarget::NotAFile;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? FileTarget::ReadOnly : FileTarget::Regular;
}

}  // namespace

bool fileTarget(const char* path, FileTarget* kind, char* resolved, size_t cap) {
    if (path == nullptr || kind == nullptr || resolved == nullptr || cap == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path);
    // Opened for nothing but a look: a device name (NUL, CON, COM1) opens
    // the device, whatever folder the path gives, and says so by its type.
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            *kind = FileTarget::Missing;
        } else {
            // There but not to be opened: a link that leads nowhere is no
            // file; a file another program holds is still one.
            *kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileTarget::NotAFile : kindOf(attributes);
        }
        return copyPath(path, resolved, cap);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        *kind = FileTarget::NotAFile;
    } else {
        *kind = kindOf(info.dwFileAttributes);
    }
    bool fits;
    if (*kind != FileTarget::NotAFile && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link: the new file goes beside the one it leads to.
        const DWORD n = GetFinalPathNameByHandleA(h, resolved, static_cast<DWORD>(cap > 0x7FFFFFFF ? 0x7FFFFFFF : cap),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        fits = n > 0 && n < cap;
        if (!fits && n >= cap) SetLastError(ERROR_BUFFER_OVERFLOW);
    } else {
        fits = copyPath(path, resolved, cap);
    }
    CloseHandle(h);
    return fits;
}

File* fileCreateNew(const char* path, const char* /*replacing*/) {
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

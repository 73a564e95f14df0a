// SPDX-License-Identifier: MIT
// Serial ports on the Win32 communications API. The port is opened without
// overlapped I/O and with read time-outs that make every read return at once,
// so waiting for input is done by a read with a deadline whose byte is kept
// for the next read.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace plat {

struct SerialPort {
    HANDLE handle;
    // The byte that ended a wait, not yet handed to a read.
    bool hasPushback;
    uint8_t pushback;
    bool hungUp;  // the device went away; only a new open clears it
};

namespace {

bool Valid(SerialPort* p) { return p != nullptr && p->handle != INVALID_HANDLE_VALUE; }

// The errors of a port whose device was removed under it.
bool DeviceGone(DWORD error) {
    return error == ERROR_DEVICE_REMOVED || error == ERROR_BAD_COMMAND || error == ERROR_ACCESS_DENIED ||
           error == ERROR_GEN_FAILURE;
}

void Refuse() { SetLastError(ERROR_INVALID_HANDLE); }

bool ImmediateTimeouts(HANDLE h) {
    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = MAXDWORD;
    return SetCommTimeouts(h, &t) != 0;
}

}  // namespace

SerialPort* serialOpen(unsigned number) {
    char name[32];
    std::snprintf(name, sizeof name, "COM%u", number);
    return serialOpenPath(name);
}

SerialPort* serialOpenPath(const char* path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // COM10 and above are reached only through the device namespace.
    char name[300];
    bool bare = (path[0] == 'C' || path[0] == 'c') && (path[1] == 'O' || path[1] == 'o') &&
                (path[2] == 'M' || path[2] == 'm') && path[3] != '\0';
    for (const char* d = path + 3; bare && *d != '\0'; ++d) bare = *d >= '0' && *d <= '9';
    std::snprintf(name, sizeof name, bare ? "\\\\.\\%s" : "%s", path);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    SerialPort* p = new (std::nothrow) SerialPort{h, false, 0, false};
    if (p == nullptr) {
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return p;
}

void serialClose(SerialPort* p) {
    if (p == nullptr) return;
    if (p->handle != INVALID_HANDLE_VALUE) CloseHandle(p->handle);
    delete p;
}

bool serialSetupQueues(SerialPort* p, unsigned inBytes, unsigned outBytes) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    return SetupComm(p->handle, inBytes, outBytes) != 0;
}

bool serialSetImmediateTimeouts(SerialPort* p) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    return ImmediateTimeouts(p->handle);
}

bool serialSetEventMask(SerialPort* p, uint32_t mask) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    return SetCommMask(p->handle, mask) != 0;
}

bool serialPurge(SerialPort* p) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    p->hasPushback = false;
    return PurgeComm(p->handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != 0;
}

bool serialPurgeInput(SerialPort* p) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    p->hasPushback = false;
    return PurgeComm(p->handle, PURGE_RXABORT | PURGE_RXCLEAR) != 0;
}

bool serialGetSettings(SerialPort* p, SerialSettings* s) {
    if (!Valid(p) || s == nullptr) {
        Refuse();
        return false;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->handle, &dcb)) return false;
    s->baudRate = dcb.BaudRate;
    s->byteSize = dcb.ByteSize;
    s->parity = dcb.Parity;
    s->stopBits = dcb.StopBits;
    s->softwareFlowControl = dcb.fOutX || dcb.fInX;
    return true;
}

// Every member of the device control block that the settings do not name
// keeps what the driver has.
bool serialSetSettings(SerialPort* p, const SerialSettings& s) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->handle, &dcb)) return false;
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = s.byteSize;
    dcb.Parity = s.parity;
    dcb.StopBits = s.stopBits;
    dcb.fOutX = s.softwareFlowControl ? 1 : 0;
    dcb.fInX = s.softwareFlowControl ? 1 : 0;
    return SetCommState(p->handle, &dcb) != 0;
}

bool serialEscape(SerialPort* p, unsigned function) {
    if (!Valid(p)) {
        Refuse();
        return false;
    }
    return EscapeCommFunction(p->handle, function) != 0;
}

int serialWaiting(SerialPort* p, uint32_t* errors) {
    if (errors != nullptr) *errors = 0;
    if (!Valid(p)) {
        Refuse();
        return -1;
    }
    DWORD flags = 0;
    COMSTAT status = {};
    if (!ClearCommError(p->handle, &flags, &status)) return -1;
    if (errors != nullptr) *errors = flags;
    return static_cast<int>(status.cbInQue) + (p->hasPushback ? 1 : 0);
}

int serialRead(SerialPort* p, void* buf, int n) {
    if (!Valid(p) || buf == nullptr || n < 0) {
        Refuse();
        return -1;
    }
    if (n == 0) return 0;
    uint8_t* at = static_cast<uint8_t*>(buf);
    int taken = 0;
    if (p->hasPushback) {
        at[0] = p->pushback;
        p->hasPushback = false;
        taken = 1;
        if (n == 1) return 1;
    }
    DWORD got = 0;
    if (!ReadFile(p->handle, at + taken, static_cast<DWORD>(n - taken), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (DeviceGone(error)) p->hungUp = true;
        SetLastError(error);
        return taken > 0 ? taken : -1;
    }
    return taken + static_cast<int>(got);
}

bool serialWrite(SerialPort* p, const void* buf, int n) {
    if (!Valid(p) || n < 0 || (buf == nullptr && n > 0)) {
        Refuse();
        return false;
    }
    const uint8_t* at = static_cast<const uint8_t*>(buf);
    DWORD left = static_cast<DWORD>(n);
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(p->handle, at, left, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// ReadFile with ReadIntervalTimeout and ReadTotalTimeoutMultiplier at MAXDWORD
// returns as soon as one byte is there, or after ReadTotalTimeoutConstant with
// none: the thread sleeps in the driver meanwhile. The immediate time-outs are
// put back before returning.
bool serialHungUp(SerialPort* p) { return Valid(p) && p->hungUp; }

bool serialWaitReadable(SerialPort* p, unsigned timeoutMs) {
    if (Valid(p) && p->hungUp) return false;
    if (!Valid(p)) {
        sleepMs(timeoutMs);
        Refuse();
        return false;
    }
    int waiting = serialWaiting(p, nullptr);
    if (waiting > 0) return true;
    if (waiting < 0) {
        sleepMs(timeoutMs);
        return false;
    }
    if (timeoutMs == 0) return false;

    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = timeoutMs >= MAXDWORD ? MAXDWORD - 1 : timeoutMs;
    if (!SetCommTimeouts(p->handle, &t)) {
        sleepMs(timeoutMs);
        return false;
    }
    uint64_t start = monotonicMs();
    uint8_t byte = 0;
    DWORD got = 0;
    BOOL ok = ReadFile(p->handle, &byte, 1, &got, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    (void)ImmediateTimeouts(p->handle);
    if (ok && got == 1) {
        p->pushback = byte;
        p->hasPushback = true;
        return true;
    }
    // A device that went away fails every read: that is said at once.
    if (!ok && DeviceGone(error)) {
        p->hungUp = true;
        SetLastError(error);
        return false;
    }
    // A read that failed at once must not turn the caller's wait into a spin.
    if (!ok) {
        uint64_t spent = monotonicMs() - start;
        if (spent < timeoutMs) sleepMs(static_cast<unsigned>(timeoutMs - spent));
        SetLastError(error);
    }
    return false;
}

}  // namespace plat

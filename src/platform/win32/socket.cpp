// SPDX-License-Identifier: MIT
// Connected UDP sockets on Windows Sockets. Connecting makes the stack drop
// datagrams from any other address, so a reply can only come from the scale.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace plat {

namespace {
// Larger than any UDP datagram: recv into a smaller buffer would discard the
// rest of the datagram without saying how long it was.
constexpr int kDatagramRoom = 65536;
}  // namespace

// The receive buffer is part of the object, so each socket takes over 64 KB of heap, and two
// receives on one socket must not overlap.
struct UdpSocket {
    SOCKET handle;
    char datagram[kDatagramRoom];
};

namespace {

bool Valid(UdpSocket* s) { return s != nullptr && s->handle != INVALID_SOCKET; }

void Refuse() { SetLastError(WSAENOTSOCK); }

// The socket calls keep their error apart; the layer above reads lastError().
void KeepSocketError() { SetLastError(static_cast<DWORD>(WSAGetLastError())); }

}  // namespace

// Returns 0 or the Winsock error code itself, not through lastError(). Each success needs its own
// socketCleanup(), since Winsock counts the starts.
int socketStartup() {
    WSADATA data;
    int r = WSAStartup(MAKEWORD(1, 1), &data);
    if (r != 0) return r;
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        // Started, but not as asked: undone, and reported as the failure it is.
        WSACleanup();
        return WSAVERNOTSUPPORTED;
    }
    return 0;
}

bool socketCleanup() {
    if (WSACleanup() == 0) return true;
    KeepSocketError();
    return false;
}

UdpSocket* udpCreate() {
    SOCKET h = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (h == INVALID_SOCKET) {
        KeepSocketError();
        return nullptr;
    }
    // No initializer: the large buffer is left unfilled, and handle has no value until it is set
    // below.
    UdpSocket* s = new (std::nothrow) UdpSocket;
    if (s == nullptr) {
        // Closed before the error is set, so that closing cannot replace the code the caller
        // reads.
        closesocket(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s->handle = h;
    return s;
}

bool udpConnect(UdpSocket* s, uint32_t ipv4, uint16_t port) {
    if (!Valid(s)) {
        Refuse();
        return false;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(ipv4);
    if (connect(s->handle, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    KeepSocketError();
    return false;
}

// Afterwards a udpReceive() with nothing queued returns -1 at once, with WSAEWOULDBLOCK as the
// last error.
bool udpSetNonBlocking(UdpSocket* s) {
    if (!Valid(s)) {
        Refuse();
        return false;
    }
    u_long on = 1;
    if (ioctlsocket(s->handle, FIONBIO, &on) == 0) return true;
    KeepSocketError();
    return false;
}

int udpSend(UdpSocket* s, const void* buf, int n) {
    if (!Valid(s) || n < 0 || (buf == nullptr && n > 0)) {
        Refuse();
        return -1;
    }
    int r = send(s->handle, static_cast<const char*>(buf), n, 0);
    if (r == SOCKET_ERROR) {
        KeepSocketError();
        return -1;
    }
    return r;
}

// Returns the datagram's full length even where it exceeds cap: 100 bytes with a cap of 64 copies
// 64, sets truncated and returns 100, and the other 36 are lost. A result of 0 is an empty
// datagram, not a failure.
int udpReceive(UdpSocket* s, void* buf, int cap, bool* truncated) {
    if (truncated != nullptr) *truncated = false;
    if (!Valid(s) || cap < 0 || (buf == nullptr && cap > 0)) {
        Refuse();
        return -1;
    }
    int r = recv(s->handle, s->datagram, kDatagramRoom, 0);
    if (r == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // A datagram too long for the buffer has still filled it, so it counts as received, with
        // the buffer's size as its length.
        if (error != WSAEMSGSIZE) {
            SetLastError(static_cast<DWORD>(error));
            return -1;
        }
        r = kDatagramRoom;
    }
    int keep = r < cap ? r : cap;
    if (keep > 0) std::memcpy(buf, s->datagram, static_cast<size_t>(keep));
    if (r > cap && truncated != nullptr) *truncated = true;
    return r;
}

bool udpWaitReadable(UdpSocket* s, unsigned timeoutMs) {
    if (!Valid(s)) {
        // Sleeping out the time-out keeps a caller that waits in a loop from spinning on a dead
        // socket.
        sleepMs(timeoutMs);
        Refuse();
        return false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s->handle, &readable);
    // Watched as well, so an exceptional condition on the socket also ends the wait and returns
    // true.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s->handle, &failed);
    timeval limit;
    // 1500 ms becomes 1 s and 500000 microseconds.
    limit.tv_sec = static_cast<long>(timeoutMs / 1000);
    limit.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    int r = select(0, &readable, nullptr, &failed, timeoutMs == kWaitForever ? nullptr : &limit);
    if (r == SOCKET_ERROR) {
        KeepSocketError();
        return false;
    }
    // A time-out gives false without setting an error, unlike the failures above.
    return r > 0;
}

// The port-unreachable answer to a datagram is reported by the next receive
// as a reset connection.
bool udpRefused(uint32_t error) {
    return error == static_cast<uint32_t>(WSAECONNRESET) || error == static_cast<uint32_t>(WSAECONNREFUSED);
}

// Ends traffic both ways but keeps the handle and the object; udpClose() still has to release
// them.
bool udpShutdown(UdpSocket* s) {
    if (!Valid(s)) {
        Refuse();
        return false;
    }
    if (shutdown(s->handle, SD_BOTH) == 0) return true;
    KeepSocketError();
    return false;
}

bool udpClose(UdpSocket* s) {
    if (s == nullptr) {
        Refuse();
        return false;
    }
    bool ok = s->handle == INVALID_SOCKET || closesocket(s->handle) == 0;
    if (!ok) KeepSocketError();
    // Kept across the delete, because freeing memory may change the last error. The object is gone
    // even when false is returned.
    DWORD error = GetLastError();
    delete s;
    SetLastError(error);
    return ok;
}

bool localHostAddress(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return false;
    out[0] = '\0';
    char name[129];
    if (gethostname(name, static_cast<int>(sizeof name - 1)) != 0) return false;
    name[sizeof name - 1] = '\0';
    return resolveIpv4(name, out, cap);
}

bool resolveIpv4(const char* host, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return false;
    out[0] = '\0';
    if (host == nullptr || *host == '\0') return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    // The address is stored in network order, so its bytes print left to right without swapping.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&first->sin_addr);
    int n = std::snprintf(out, cap, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    freeaddrinfo(list);
    if (n < 0 || static_cast<size_t>(n) >= cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace plat

// SPDX-License-Identifier: MIT
// Connected UDP sockets on BSD sockets. Connecting makes the kernel drop
// datagrams from any other address, so a reply can only come from the scale.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/posix/waits.h"

namespace plat {

// Sets up an IPv4 datagram socket, ties it to one peer and moves single datagrams over it; two
// helpers turn a host name into dotted text. A caller creates the socket and connects it before
// sending, because udpSend passes no address. It then waits with udpWaitReadable and collects with
// udpReceive. The socket calls leave the cause of a failure in errno, while the name helpers only
// return false and an empty string.
struct UdpSocket {
    int fd;
};

namespace {
bool Valid(UdpSocket* s) { return s != nullptr && s->fd >= 0; }
}  // namespace

// There is no socket library to start on POSIX.
int socketStartup() { return 0; }
bool socketCleanup() { return true; }

UdpSocket* udpCreate() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return nullptr;
    UdpSocket* s = new (std::nothrow) UdpSocket{fd};
    if (s == nullptr) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = ENOMEM;
    }
    return s;
}

bool udpConnect(UdpSocket* s, uint32_t ipv4, uint16_t port) {
    if (!Valid(s)) {
        errno = EBADF;
        return false;
    }
    struct sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(ipv4);
    for (;;) {
        if (::connect(s->fd, reinterpret_cast<struct sockaddr*>(&to), sizeof to) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool udpSetNonBlocking(UdpSocket* s) {
    if (!Valid(s)) {
        errno = EBADF;
        return false;
    }
    // The flags are read first because F_SETFL replaces the whole set.
    int flags = ::fcntl(s->fd, F_GETFL, 0);
    if (flags < 0) return false;
    return ::fcntl(s->fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int udpSend(UdpSocket* s, const void* buf, int n) {
    if (!Valid(s) || n < 0 || (buf == nullptr && n > 0)) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        ssize_t r = ::send(s->fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (r >= 0) return static_cast<int>(r);
        if (errno != EINTR) return -1;
    }
}

// The result may exceed cap: a 600-byte datagram read with cap 512 returns 600 and sets truncated,
// yet buf holds only 512 bytes. Zero is not a failure, since a datagram may be empty. With nothing
// pending it returns -1 at once, even on a blocking socket.
int udpReceive(UdpSocket* s, void* buf, int cap, bool* truncated) {
    if (truncated != nullptr) *truncated = false;
    if (!Valid(s) || cap < 0 || (buf == nullptr && cap > 0)) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        // MSG_TRUNC makes recv report the datagram's real size even when only
        // cap bytes of it were stored.
        ssize_t r = ::recv(s->fd, buf, static_cast<size_t>(cap), MSG_TRUNC | MSG_DONTWAIT);
        if (r >= 0) {
            if (r > cap && truncated != nullptr) *truncated = true;
            return static_cast<int>(r);
        }
        if (errno != EINTR) return -1;
    }
}

bool udpWaitReadable(UdpSocket* s, unsigned timeoutMs) {
    if (!Valid(s)) {
        // The full time is slept even without a socket, so a caller that polls in a loop does not
        // spin.
        sleepMs(timeoutMs);
        errno = EBADF;
        return false;
    }
    // A pending error (an ICMP refusal) also wakes the wait; the next receive
    // takes it off the socket.
    return pollInput(s->fd, timeoutMs, nullptr, nullptr) > 0;
}

bool udpRefused(uint32_t error) { return error == static_cast<uint32_t>(ECONNREFUSED); }

bool udpShutdown(UdpSocket* s) {
    if (!Valid(s)) {
        errno = EBADF;
        return false;
    }
    return ::shutdown(s->fd, SHUT_RDWR) == 0;
}

// The handle is freed even when close fails, so it must not be used again after either result.
bool udpClose(UdpSocket* s) {
    if (s == nullptr) {
        errno = EBADF;
        return false;
    }
    int r = s->fd >= 0 ? ::close(s->fd) : 0;
    int saved = errno;
    delete s;
    errno = saved;
    return r == 0;
}

bool localHostAddress(char* out, size_t cap) {
    if (out == nullptr || cap == 0) return false;
    out[0] = '\0';
    char name[129];
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    // A name that fills the 128 bytes offered may come back without a terminator.
    name[sizeof name - 1] = '\0';
    return resolveIpv4(name, out, cap);
}

bool resolveIpv4(const char* host, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return false;
    out[0] = '\0';
    if (host == nullptr || *host == '\0') return false;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    // The AF_INET hint makes this cast valid; only the first address is used.
    const struct sockaddr_in* first = reinterpret_cast<const struct sockaddr_in*>(list->ai_addr);
    char text[INET_ADDRSTRLEN];
    bool ok = ::inet_ntop(AF_INET, &first->sin_addr, text, sizeof text) != nullptr &&
              std::strlen(text) < cap;
    if (ok) std::snprintf(out, cap, "%s", text);
    ::freeaddrinfo(list);
    return ok;
}

}  // namespace plat

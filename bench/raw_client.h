// What the throughput benchmarks' raw clients share: the clock they are timed
// by, the pty opened raw as a program without the library would, and the wait
// for the end of one Direct reply.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace rawclient {

inline double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The pty's slave side in raw mode; -1 when it cannot be opened.
inline int OpenRawPty(const std::string& slave) {
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Waits for the end of one Direct reply frame (serial) or one datagram (UDP).
inline bool AwaitReply(int fd, bool datagram) {
    uint8_t buf[2048];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        const ssize_t n = datagram ? recv(fd, buf, sizeof buf, 0) : read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        if (datagram || buf[n - 1] == 0x7D) return true;
    }
}

}  // namespace rawclient

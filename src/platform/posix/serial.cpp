// SPDX-License-Identifier: MIT
// Serial ports on termios. "COM<n>" is the device that VANDDLL_COM<n> names, or
// /dev/ttyS<n-1>; the device is used in raw mode and never becomes the
// controlling terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "platform/posix/waits.h"

namespace plat {

struct SerialPort {
    int fd;
    uint32_t eventMask;
    bool hungUp;  // the other end went away; only a new open clears it
};

namespace {

struct SpeedEntry {
    uint32_t rate;
    speed_t code;
};

// Rates without a termios constant (14400, 56000, 128000, 256000) go to the
// nearest one there is; a tie goes to the lower rate.
const SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200},
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

speed_t NearestSpeed(uint32_t rate) {
    const SpeedEntry* best = &kSpeeds[0];
    for (const SpeedEntry& e : kSpeeds) {
        uint32_t d = e.rate > rate ? e.rate - rate : rate - e.rate;
        uint32_t bd = best->rate > rate ? best->rate - rate : rate - best->rate;
        if (d < bd) best = &e;
    }
    return best->code;
}

uint32_t RateOf(speed_t code) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.code == code) return e.rate;
    }
    return 0;
}

bool Valid(SerialPort* p) { return p != nullptr && p->fd >= 0; }

}  // namespace

SerialPort* serialOpen(unsigned number) {
    if (number == 0) {
        errno = ENOENT;
        return nullptr;
    }
    char var[32];
    std::snprintf(var, sizeof var, "VANDDLL_COM%u", number);
    char path[64];
    const char* device = std::getenv(var);
    if (device == nullptr || *device == '\0') {
        std::snprintf(path, sizeof path, "/dev/ttyS%u", number - 1);
        device = path;
    }
    return serialOpenPath(device);
}

SerialPort* serialOpenPath(const char* device) {
    if (device == nullptr || *device == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct termios t;
    if (::tcgetattr(fd, &t) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    ::cfmakeraw(&t);
    // Modem lines are not ours to wait on; a dropped carrier must not hang
    // up the port under a transfer.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    SerialPort* p = new (std::nothrow) SerialPort{fd, 0, false};
    if (p == nullptr) {
        ::close(fd);
        errno = ENOMEM;
    }
    return p;
}

void serialClose(SerialPort* p) {
    if (p == nullptr) return;
    if (p->fd >= 0) ::close(p->fd);
    delete p;
}

// termios has no queue sizes to set; the device only has to be there.
bool serialSetupQueues(SerialPort* p, unsigned, unsigned) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    return true;
}

// The descriptor is non-blocking with VMIN = VTIME = 0 from the open on, so a
// read already returns at once with what has arrived.
bool serialSetImmediateTimeouts(SerialPort* p) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    struct termios t;
    if (::tcgetattr(p->fd, &t) != 0) return false;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(p->fd, TCSANOW, &t) == 0;
}

// Waiting is done with poll(); the mask is only kept.
bool serialSetEventMask(SerialPort* p, uint32_t mask) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    p->eventMask = mask;
    return true;
}

bool serialPurge(SerialPort* p) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    return ::tcflush(p->fd, TCIOFLUSH) == 0;
}

bool serialPurgeInput(SerialPort* p) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    return ::tcflush(p->fd, TCIFLUSH) == 0;
}

bool serialGetSettings(SerialPort* p, SerialSettings* s) {
    if (!Valid(p) || s == nullptr) {
        errno = EBADF;
        return false;
    }
    struct termios t;
    if (::tcgetattr(p->fd, &t) != 0) return false;
    s->baudRate = RateOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: s->byteSize = 5; break;
        case CS6: s->byteSize = 6; break;
        case CS7: s->byteSize = 7; break;
        default: s->byteSize = 8; break;
    }
    if ((t.c_cflag & PARENB) == 0) {
        s->parity = 0;
#ifdef CMSPAR
    } else if (t.c_cflag & CMSPAR) {
        s->parity = (t.c_cflag & PARODD) ? 3 : 4;
#endif
    } else {
        s->parity = (t.c_cflag & PARODD) ? 1 : 2;
    }
    // With five data bits CSTOPB gives one and a half stop bits.
    if ((t.c_cflag & CSTOPB) == 0) {
        s->stopBits = 0;
    } else {
        s->stopBits = s->byteSize == 5 ? 1 : 2;
    }
    s->softwareFlowControl = (t.c_iflag & (IXON | IXOFF)) != 0;
    return true;
}

bool serialSetSettings(SerialPort* p, const SerialSettings& s) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    struct termios t;
    if (::tcgetattr(p->fd, &t) != 0) return false;
    speed_t speed = NearestSpeed(s.baudRate);
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;

    t.c_cflag &= ~CSIZE;
    switch (s.byteSize) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: errno = EINVAL; return false;
    }

    t.c_cflag &= ~(PARENB | PARODD);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    switch (s.parity) {
        case 0: break;
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
#endif
        default: errno = EINVAL; return false;
    }

    switch (s.stopBits) {
        case 0: t.c_cflag &= ~CSTOPB; break;
        case 1:
        case 2: t.c_cflag |= CSTOPB; break;
        default: errno = EINVAL; return false;
    }

    if (s.softwareFlowControl) {
        t.c_iflag |= IXON | IXOFF;
    } else {
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
    }
    return ::tcsetattr(p->fd, TCSANOW, &t) == 0;
}

// Function codes as the Windows driver knows them. Only the DTR, RTS and break
// lines have a termios counterpart; other codes are driver-specific and are
// accepted without effect. A pty has no modem lines, so their failure there is
// not an error of the port.
bool serialEscape(SerialPort* p, unsigned function) {
    if (!Valid(p)) {
        errno = EBADF;
        return false;
    }
    int bits = 0;
    switch (function) {
        case 3:  // SETRTS
            bits = TIOCM_RTS;
            (void)::ioctl(p->fd, TIOCMBIS, &bits);
            break;
        case 4:  // CLRRTS
            bits = TIOCM_RTS;
            (void)::ioctl(p->fd, TIOCMBIC, &bits);
            break;
        case 5:  // SETDTR
            bits = TIOCM_DTR;
            (void)::ioctl(p->fd, TIOCMBIS, &bits);
            break;
        case 6:  // CLRDTR
            bits = TIOCM_DTR;
            (void)::ioctl(p->fd, TIOCMBIC, &bits);
            break;
        case 8:  // SETBREAK
            (void)::ioctl(p->fd, TIOCSBRK, 0);
            break;
        case 9:  // CLRBREAK
            (void)::ioctl(p->fd, TIOCCBRK, 0);
            break;
        default:
            break;
    }
    return true;
}

int serialWaiting(SerialPort* p, uint32_t* errors) {
    if (errors != nullptr) *errors = 0;
    if (!Valid(p)) {
        errno = EBADF;
        return -1;
    }
    int n = 0;
    if (::ioctl(p->fd, FIONREAD, &n) != 0) return -1;
    return n < 0 ? 0 : n;
}

int serialRead(SerialPort* p, void* buf, int n) {
    if (!Valid(p) || buf == nullptr || n < 0) {
        errno = EBADF;
        return -1;
    }
    if (n == 0) return 0;
    for (;;) {
        ssize_t r = ::read(p->fd, buf, static_cast<size_t>(n));
        if (r >= 0) return static_cast<int>(r);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno == EIO || errno == ENXIO || errno == ENODEV) p->hungUp = true;
        return -1;
    }
}

bool serialWrite(SerialPort* p, const void* buf, int n) {
    if (!Valid(p) || (buf == nullptr && n > 0) || n < 0) {
        errno = EBADF;
        return false;
    }
    const unsigned char* at = static_cast<const unsigned char*>(buf);
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
        ssize_t w = ::write(p->fd, at, left);
        if (w > 0) {
            at += w;
            left -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // The driver's queue is full: sleep until it drains (writes have no
        // time-out, as on the Windows port).
        struct pollfd pfd = {p->fd, POLLOUT, 0};
        int r = ::poll(&pfd, 1, -1);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) {
            errno = EIO;
            return false;
        }
    }
    return true;
}

bool serialWaitReadable(SerialPort* p, unsigned timeoutMs) {
    if (!Valid(p)) {
        sleepMs(timeoutMs);
        errno = EBADF;
        return false;
    }
    if (p->hungUp) return false;
    short events = 0;
    int r = pollInput(p->fd, timeoutMs, &events, nullptr);
    if (r <= 0) return false;
    // Bytes that came before a hang-up are still read; a hang-up itself is
    // said at once: nothing can arrive any more, and a caller that learns so
    // (serialHungUp) ends instead of waiting or spinning.
    if (events & (POLLHUP | POLLERR | POLLNVAL)) {
        int waiting = 0;
        if (::ioctl(p->fd, FIONREAD, &waiting) == 0 && waiting > 0) return true;
        p->hungUp = true;
        return false;
    }
    return (events & POLLIN) != 0;
}

bool serialHungUp(SerialPort* p) { return Valid(p) && p->hungUp; }

}  // namespace plat

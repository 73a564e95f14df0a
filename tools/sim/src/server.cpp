// SPDX-License-Identifier: MIT
#include "vandsim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vandsim {
namespace {

using Clock = std::chrono::steady_clock;

// Serves simulated replies from a background thread over a pseudo terminal, a given descriptor or
// a pair of UDP sockets. A start method opens the transport and ends in begin(), which makes the
// wake pipe and the thread. The loop in run() passes input to the engine, the gateway box or the
// reply source and sends each reply when its delay is over. stop() wakes the loop through the
// pipe, joins it and closes the descriptors. Errors while starting are thrown; errors in the loop
// go through fail() and are read under the lock.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The loop depends on this: a read or write that cannot proceed must return at once, or due
// replies and the wake pipe would have to wait.
void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw systemError("fcntl");
}

// The -1 makes a second close harmless, so closeAll() can run in stop() and again from the
// destructor.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pending {
    Bytes bytes;
    bool otherPort;
    sockaddr_in to;
};

}  // namespace

// Only the address is kept, so the engine must outlive the server.
SimServer::SimServer(Engine& engine) : engine_(&engine) {}

SimServer::SimServer(GatewayBox& box) : engine_(&box.engine()), box_(&box) {}

SimServer::SimServer(ReplySource& source) : source_(&source) {}

SimServer::~SimServer() { stop(); }

std::string SimServer::failure() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failure_;
}

void SimServer::begin() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeAll();
        throw systemError("pipe");
    }
    // Set before the thread starts; set afterwards, it could overwrite the false that fail()
    // stores when the loop ends at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

std::string SimServer::startPty() {
    // A loop that ended by its own failure leaves the thread joinable, so stop() has to come
    // before another start.
    if (thread_.joinable()) throw std::runtime_error("the server is already started");
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw systemError("openpty");
    serial_ = master;
    ownsSerial_ = true;
    // Kept open although the server does not read it: on Linux the master reports a hangup once no
    // slave is open, and the loop would end on that. This way clients can come and go.
    slave_ = slave;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios tio{};
    if (tcgetattr(slave, &tio) != 0) {
        closeAll();
        throw systemError("tcgetattr");
    }
    // Without raw mode the terminal layer would echo and translate bytes and act on some as
    // control characters.
    cfmakeraw(&tio);
    if (tcsetattr(slave, TCSANOW, &tio) != 0) {
        closeAll();
        throw systemError("tcsetattr");
    }
    try {
        setNonBlocking(master);
    } catch (...) {
        closeAll();
        throw;
    }
    slavePath_ = name;
    begin();
    return slavePath_;
}

void SimServer::startFd(int fd) {
    if (thread_.joinable()) throw std::runtime_error("the server is already started");
    // Done before serial_ is set, so a throw leaves the server unchanged. The descriptor stays the
    // caller's, who must keep it open while the loop runs.
    setNonBlocking(fd);
    serial_ = fd;
    ownsSerial_ = false;
    begin();
}

uint16_t SimServer::startUdp(const std::string& address, uint16_t port) {
    if (thread_.joinable()) throw std::runtime_error("the server is already started");
    if (box_ != nullptr) throw std::runtime_error("the gateway box serves a serial line only");
    if (source_ != nullptr && !source_->servesUdp()) throw std::runtime_error("this replay serves a serial line only");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    auto bound = [&](uint16_t p, uint16_t& got) {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) throw systemError("socket");
        sockaddr_in a = addr;
        a.sin_port = htons(p);
        socklen_t len = sizeof a;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            // close() may change errno, and systemError needs the value left by the failed call.
            const int saved = errno;
            ::close(s);
            errno = saved;
            throw systemError("bind " + address + ":" + std::to_string(p));
        }
        got = ntohs(a.sin_port);
        return s;
    };
    udp_ = bound(port, port_);
    try {
        // Port 0 lets the system choose one. Replies marked otherPort leave from this socket; the
        // loop does not receive on it.
        udpOther_ = bound(0, otherPort_);
    } catch (...) {
        closeAll();
        throw;
    }
    begin();
    return port_;
}

void SimServer::stop() {
    if (thread_.joinable()) {
        const char byte = 0;
        if (::write(wake_[1], &byte, 1) < 0) {
            // The pipe is empty and ours; a failed write leaves nothing to do
            // but wait for the loop, which then ends on its own failure.
        }
        // The descriptors are closed only after the join, since the loop uses them until it ends.
        // The callback in onFailure_ runs on the loop's thread and must not call stop(), because a
        // thread cannot join itself.
        thread_.join();
    }
    closeAll();
}

void SimServer::closeAll() {
    if (ownsSerial_) closeFd(serial_);
    serial_ = -1;
    closeFd(slave_);
    closeFd(udp_);
    closeFd(udpOther_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
    running_ = false;
}

// The lock is released before the callback runs, so the callback may call failure() without
// blocking on it.
void SimServer::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        failure_ = why;
    }
    running_ = false;
    if (onFailure_) onFailure_(why);
}

void SimServer::run() {
    // Replies by the time they are due; equal times keep their order.
    std::multimap<Clock::time_point, Pending> pending;
    Bytes out;  // serial bytes not yet taken by the device
    FrameCollector collector;
    // Larger than the largest UDP datagram, so none is cut short.
    std::vector<uint8_t> buffer(65536);
    const bool serial = serial_ >= 0;
    const bool gatewayText = box_ != nullptr || (source_ != nullptr && source_->gatewayText());

    auto schedule = [&](const std::vector<Reply>& replies, const sockaddr_in& from) {
        // One time for the whole batch, so delays of 0 and 20 ms fall due exactly 20 ms apart.
        const Clock::time_point now = Clock::now();
        for (const Reply& r : replies)
            pending.emplace(now + std::chrono::milliseconds(r.delayMs), Pending{r.bytes, r.otherPort, from});
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        while (!pending.empty() && pending.begin()->first <= now) {
            const Pending& p = pending.begin()->second;
            if (echo_ != nullptr)
                std::fprintf(echo_, "-> %s\n",
                             (gatewayText ? gateway::renderBytes(p.bytes) : hexLine(p.bytes)).c_str());
            if (serial) {
                out.insert(out.end(), p.bytes.begin(), p.bytes.end());
            } else {
                const int s = p.otherPort ? udpOther_ : udp_;
                // A datagram that cannot leave is lost, as on a real network.
                (void)sendto(s, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                             sizeof p.to);
            }
            // p refers to this entry, so it may go only after its bytes are sent or copied.
            pending.erase(pending.begin());
        }
        if (echo_ != nullptr) std::fflush(echo_);

        int timeout = -1;
        if (!pending.empty()) {
            // Rounded up, so 1.2 ms waits 2: rounding down would end in polls of 0 ms until the
            // reply is due. A time already past gives 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending.begin()->first - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, wait.count()));
        }
        pollfd fds[2] = {};
        fds[0].fd = wake_[0];
        fds[0].events = POLLIN;
        fds[1].fd = serial ? serial_ : udp_;
        // POLLOUT is asked for only with bytes to send; a writable device would otherwise end each
        // poll at once.
        fds[1].events = static_cast<short>(POLLIN | (!out.empty() ? POLLOUT : 0));
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail(std::string("poll: ") + std::strerror(errno));
            return;
        }
        // Activity on the pipe means stop: the loop ends without a failure and drops the replies
        // still waiting.
        if (fds[0].revents != 0) return;
        if (fds[1].revents & POLLNVAL) {
            fail("the transport was closed under the server");
            return;
        }

        if (serial) {
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(serial_, buffer.data(), buffer.size());
                if (n > 0 && source_ != nullptr) {
                    std::vector<std::string> logged;
                    if (echo_ != nullptr && !gatewayText)
                        std::fprintf(echo_, "<- %s\n", hexLine(buffer.data(), size_t(n)).c_str());
                    schedule(source_->serialBytes(buffer.data(), size_t(n), gatewayText && echo_ != nullptr ? &logged : nullptr),
                             {});
                    for (const std::string& line : logged) std::fprintf(echo_, "<- %s\n", line.c_str());
                } else if (n > 0 && box_ != nullptr) {
                    std::vector<std::string> logged;
                    schedule(box_->feed(buffer.data(), size_t(n), echo_ != nullptr ? &logged : nullptr), {});
                    for (const std::string& line : logged) std::fprintf(echo_, "<- %s\n", line.c_str());
                } else if (n > 0) {
                    if (echo_ != nullptr) std::fprintf(echo_, "<- %s\n", hexLine(buffer.data(), size_t(n)).c_str());
                    // One read can hold part of a frame or several frames; the collector keeps its
                    // state between reads.
                    for (ssize_t i = 0; i < n; ++i)
                        if (collector.push(buffer[size_t(i)])) schedule(engine_->handleFrame(collector.frame()), {});
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    fail(n == 0 ? std::string("the device reported its end")
                                : std::string("read: ") + std::strerror(errno));
                    return;
                }
            }
            if (!out.empty() && (fds[1].revents & POLLOUT)) {
                const ssize_t n = ::write(serial_, out.data(), out.size());
                if (n > 0) {
                    // The device may take only a part; the rest waits for the next POLLOUT.
                    out.erase(out.begin(), out.begin() + n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    fail(std::string("write: ") + std::strerror(errno));
                    return;
                }
            }
        } else if (fds[1].revents & (POLLIN | POLLERR)) {
            // Takes datagrams until recvfrom reports that none is left. An empty one, with n == 0,
            // is still passed on.
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(udp_, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) break;
                if (echo_ != nullptr) std::fprintf(echo_, "<- %s\n", hexLine(buffer.data(), size_t(n)).c_str());
                schedule(source_ != nullptr ? source_->datagram(buffer.data(), size_t(n))
                                            : engine_->handleDatagram(buffer.data(), size_t(n)),
                         from);
            }
        }
    }
}

}  // namespace vandsim

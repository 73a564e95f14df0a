// SPDX-License-Identifier: MIT
// What the Ethernet exchange needs of the connected UDP socket.
#pragma once

#include <cstdint>

// Nothing listens on the scale's port: no reply will ever come.
constexpr int kDatagramRefused = -2;

class DatagramLink {
public:
    virtual ~DatagramLink() = default;
    // Returns the bytes sent, -1 on failure, kDatagramRefused when the
    // scale's port refused an earlier datagram.
    virtual int send(const uint8_t* data, int n) = 0;
    // One datagram if one waits: its real size (> cap with *truncated set when
    // it did not fit), 0 for an empty one, -1 when none waits or on failure,
    // kDatagramRefused when the scale's port refused the datagram sent
    // (nothing listens there).
    virtual int receive(uint8_t* data, int cap, bool* truncated) = 0;
    virtual bool waitReadable(unsigned timeoutMs) = 0;
};

// One datagram of length bytes sent on link, traced as the socket link's
// sends are: the bytes (1, 6, "SendCarsSocket"), or "SendCarsSocket Fails"
// with the system error. True when it went out whole.
bool SendCarsSocket(DatagramLink& link, const uint8_t* bytes, int length);

namespace plat {
struct UdpSocket;
}

// Whatever socket the handle holds at the time of each call.
class SocketDatagramLink final : public DatagramLink {
public:
    explicit SocketDatagramLink(plat::UdpSocket* const& handle) : handle_(handle) {}
    int send(const uint8_t* data, int n) override;
    int receive(uint8_t* data, int cap, bool* truncated) override;
    bool waitReadable(unsigned timeoutMs) override;

private:
    plat::UdpSocket* const& handle_;
};

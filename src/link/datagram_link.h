// What the Ethernet exchange needs of the connected UDP socket.
#pragma once

#include <cstdint>

class DatagramLink {
public:
    virtual ~DatagramLink() = default;
    // Returns the bytes sent, -1 on failure.
    virtual int send(const uint8_t* data, int n) = 0;
    // One datagram if one waits: its real size (> cap with *truncated set when
    // it did not fit), 0 for an empty one, -1 when none waits or on failure.
    virtual int receive(uint8_t* data, int cap, bool* truncated) = 0;
    virtual bool waitReadable(unsigned timeoutMs) = 0;
};

// The socket behind g_Socket.
DatagramLink& SocketDatagramLink();

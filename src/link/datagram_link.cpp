// SPDX-License-Identifier: MIT
#include "link/datagram_link.h"

#include "platform/platform.h"

int SocketDatagramLink::send(const uint8_t* data, int n) { return plat::udpSend(handle_, data, n); }

int SocketDatagramLink::receive(uint8_t* data, int cap, bool* truncated) {
    return plat::udpReceive(handle_, data, cap, truncated);
}

bool SocketDatagramLink::waitReadable(unsigned timeoutMs) { return plat::udpWaitReadable(handle_, timeoutMs); }

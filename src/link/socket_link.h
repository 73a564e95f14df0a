// The socket record: the one UDP socket to a scale and the addresses that the
// open traces.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct SocketInfo {
    int32_t localPort;   // as given to opensocket; only traced
    int32_t destPort;    // the scale's UDP port
    char destIp[16];     // the scale's address as the caller gave it
    // This computer's first address, dotted; "127.0.0.1" when its own host
    // name does not resolve (the address is only traced).
    char localIp[64];
};

extern SocketInfo g_SocketInfo;
// The open socket; null while the socket link is closed.
extern plat::UdpSocket* g_Socket;

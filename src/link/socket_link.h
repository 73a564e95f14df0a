// The socket record: the one UDP socket to a scale and the addresses that the
// open traces.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct SocketInfo {
    int32_t localPort;   // as given to opensocket; only traced
    int32_t destPort;    // the scale's UDP port
    char destIp[16];     // the scale's address as the caller gave it
    char localIp[64];    // this computer's first address
};

extern SocketInfo g_SocketInfo;
// The open socket; null while the socket link is closed.
extern plat::UdpSocket* g_Socket;

// SPDX-License-Identifier: MIT
// The socket record of a link: the addresses that opening its UDP socket
// traces.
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

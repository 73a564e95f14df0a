// SPDX-License-Identifier: MIT
// The link of a vandctl session, opened through libvand as its options name
// it: a UDP address, or a serial device with a Direct line or a gateway box.
#pragma once

#include <string>

#include "json_output.h"
#include "vand.h"

struct LinkOptions {
    int com = 0;              // --com N: the device COM<N>, unless --device names one
    std::string device;       // a path, or COM<N>
    std::string udp;          // HOST[:PORT]
    int baud = 115200;
    std::string framing = "8N1";
    int deviceType = 1;       // 0 gateway box; any other number a Direct line

    bool serial() const { return com > 0 || !device.empty(); }
};

// Opens the link the options name and says what was done in *r (the open
// function, its arguments, the result and its meaning). Null when it failed,
// or when the options name no link (then *named is false).
vand_t* OpenLink(const LinkOptions& o, CommandResult* r, bool* named);

// SPDX-License-Identifier: MIT
// A scale's link as the configuration names it:
//   udp://HOST[:PORT]                       (port 4001 unless given)
//   serial:///dev/ttyUSB0?baud=9600&framing=8N1
//   gateway:///dev/ttyS0?line=2[&baud=...&framing=...]
#pragma once

#include <string>

namespace vandd {

struct LinkUrl {
    enum class Kind { Udp, Serial, Gateway };
    Kind kind = Kind::Udp;
    std::string host;        // udp
    unsigned port = 4001;    // udp
    std::string device;      // serial, gateway
    int baud = 9600;         // serial, gateway
    std::string framing = "8N1";
    int line = 0;            // gateway: the box's line the scale is on (1-4; 0 not given)

    // The scales of one key share one link and take their turns on it.
    std::string key() const;
};

// false with why set when text is no link of the forms above.
bool ParseLinkUrl(const std::string& text, LinkUrl& url, std::string& why);

}  // namespace vandd

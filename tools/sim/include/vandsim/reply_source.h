// SPDX-License-Identifier: MIT
// What a server can serve besides the engine and the gateway box: something
// that answers the bytes received on a line, or a datagram, with replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vandsim/engine.h"

namespace vandsim {

class ReplySource {
public:
    // Serial bytes as they arrive, in any pieces (one stream). logged, when
    // given, receives the frame log lines of the requests completed.
    virtual std::vector<Reply> serialBytes(const uint8_t* data, size_t n, std::vector<std::string>* logged) = 0;
    // One datagram.
    virtual std::vector<Reply> datagram(const uint8_t* data, size_t n) = 0;
    // Whether it serves UDP; one that does not serves a serial line only.
    virtual bool servesUdp() const = 0;
    // Whether replies are echoed as gateway text rather than hex.
    virtual bool gatewayText() const = 0;
    virtual std::vector<std::string> frameLog() const = 0;

protected:
    ~ReplySource() = default;
};

}  // namespace vandsim

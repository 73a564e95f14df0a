// SPDX-License-Identifier: MIT
// Helpers of the simulator's tests. Requests are built here, from the bytes a
// test writes out, without the simulator's own codec.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "vandsim/engine.h"

namespace simtest {

using vandsim::Bytes;

// "7c 7c 81" -> {0x7C, 0x7C, 0x81}
inline Bytes bytesOf(const std::string& hex) {
    Bytes out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) out.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
    return out;
}

// The request bytes with their checksum, escaped and framed by "||" and "}".
inline Bytes wireRequest(const Bytes& request) {
    unsigned sum = 0;
    for (uint8_t b : request) sum += b;
    Bytes body = request;
    body.push_back(static_cast<uint8_t>(-sum));
    Bytes out = {0x7C, 0x7C};
    for (uint8_t b : body) {
        if (b >= 0x7C && b <= 0x7F) {
            out.push_back(0x7E);
            out.push_back(b & 3);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7D);
    return out;
}

// The bytes between "||" and "}" with the escapes removed (checksum included).
inline Bytes replyBody(const Bytes& frame) {
    Bytes body;
    for (size_t i = 2; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0x7E && i + 2 < frame.size()) {
            body.push_back(frame[++i] | 0x7C);
        } else {
            body.push_back(frame[i]);
        }
    }
    return body;
}

inline unsigned byteSum(const Bytes& bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum & 0xFF;
}

}  // namespace simtest

// SPDX-License-Identifier: MIT
// Direct frames on the test side: checksums, escapes and framing by the
// simulator's wire rules, which are written apart from the library's codec,
// so that a test never measures the library against itself.
//
// Link vand_sim_wire. Body() throws on a frame that is not well formed; in a
// test that is reported as a failure with the frame's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vandsim/wire.h"

namespace testwire {

using Bytes = std::vector<uint8_t>;

// The byte that makes the sum of the bytes and itself a multiple of 256.
inline uint8_t Checksum(const uint8_t* bytes, size_t n) { return vandsim::checksum(bytes, n); }
inline uint8_t Checksum(const Bytes& bytes) { return vandsim::checksum(bytes); }

// "||", the body with 0x7C to 0x7F escaped, "}". The body carries its own
// checksum (or a wrong one, when a test wants that).
inline Bytes Frame(const Bytes& body) { return vandsim::stuffFrame(body); }

// The request bytes followed by their checksum, framed.
inline Bytes RequestFrame(Bytes request) {
    request.push_back(Checksum(request));
    return Frame(request);
}

// The body of a whole frame, escapes restored, checksum included: exactly one
// "||" ahead, "}" at the end, no framing byte unescaped between them and no
// escape left open.
inline Bytes Body(const Bytes& frame) {
    const auto fail = [&frame](const char* what) {
        return std::invalid_argument(std::string(what) + ": " + vandsim::hexLine(frame));
    };
    if (frame.size() < 3 || frame[0] != vandsim::kFrameStart || frame[1] != vandsim::kFrameStart ||
        frame.back() != vandsim::kFrameEnd)
        throw fail("not a frame");
    for (size_t i = 2; i + 1 < frame.size(); ++i) {
        if (vandsim::needsEscape(frame[i]) && frame[i] != vandsim::kEscape) throw fail("unescaped framing byte");
    }
    Bytes body;
    if (!vandsim::unstuffBody(frame.data() + 2, frame.size() - 3, body)) throw fail("broken escape");
    return body;
}

}  // namespace testwire

// SPDX-License-Identifier: MIT
// The bytes of the Direct protocol as the simulated scale sees them: checksums,
// the escapes of the framing characters, the collector of serial frames, and
// the hex rendering of the frame log. The simulator has its own copy of these
// rules on purpose: it is the yardstick the library is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vandsim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFrameStart = 0x7C;  // '|', twice at the start of a frame
constexpr uint8_t kFrameEnd = 0x7D;    // '}'
constexpr uint8_t kEscape = 0x7E;      // '~', followed by the escaped byte AND 3

// The byte that makes the sum of the n bytes and itself a multiple of 256.
uint8_t checksum(const uint8_t* data, size_t n);
inline uint8_t checksum(const Bytes& data) { return checksum(data.data(), data.size()); }

// True for 0x7C to 0x7F, the bytes that travel as an escape pair.
inline bool needsEscape(uint8_t b) { return b >= 0x7C && b <= 0x7F; }

// "||", the body bytes with 0x7C..0x7F escaped, "}".
Bytes stuffFrame(const Bytes& body);

// Removes the escapes of a frame body (the bytes between "||" and "}").
// Fails on a body that ends inside an escape pair or escapes a value above 3:
// the library never sends either, so such a frame was damaged on the line.
bool unstuffBody(const uint8_t* data, size_t n, Bytes& out);

// Lowercase hex pairs separated by single blanks, the frame log's line format.
std::string hexLine(const uint8_t* data, size_t n);
inline std::string hexLine(const Bytes& data) { return hexLine(data.data(), data.size()); }
// The same with the password bytes of every 'O' frame among the n bytes shown
// as "**" (an escape pair as two of them), for a log that others may read.
std::string hexLineHidingPassword(const uint8_t* data, size_t n);

// Collects serial frames from "||" to "}" out of a byte stream. Bytes outside
// a frame are dropped; '|' characters right after the opening pair are
// tolerated and dropped; a '|' inside a body (which stuffing never lets
// through) means that the earlier frame was cut, and a new frame starts there.
// A frame longer than kMaxFrame is dropped whole.
class FrameCollector {
public:
    static constexpr size_t kMaxFrame = 1024;

    // Takes one byte; returns true when it completed a frame, which is then
    // in frame() (from the first '|' to the '}' inclusive).
    bool push(uint8_t b);
    const Bytes& frame() const { return frame_; }
    void reset();

private:
    enum class State { Idle, OneBar, Body };
    State state_ = State::Idle;
    Bytes frame_;
    bool complete_ = false;
};

}  // namespace vandsim

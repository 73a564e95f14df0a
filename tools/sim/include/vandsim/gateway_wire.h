// SPDX-License-Identifier: MIT
// The bytes of the gateway protocol as the simulated box sees them: control
// bytes, check digits, the collector of frames and control bytes, and the
// text form of the frame log. Written apart from the library's codec on
// purpose: the box is the yardstick the library is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vandsim/wire.h"

namespace vandsim {
namespace gateway {

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kNak = 0x15;

// The sum of the bytes modulo 100, as two decimal digits.
std::string checkDigits(const uint8_t* data, size_t n);
inline std::string checkDigits(const std::string& s) {
    return checkDigits(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Printable ASCII as it stands; the control bytes by name (<STX>, <ETX>,
// <EOT>, <ENQ>, <ACK>, <NAK>, <CR>, <LF>, <NUL>); every other byte, and '<'
// itself, as <xx> in lowercase hex. The frame log's line format.
std::string renderBytes(const uint8_t* data, size_t n);
inline std::string renderBytes(const Bytes& b) { return renderBytes(b.data(), b.size()); }

// Cuts the byte stream from the PC into frames (STX to ETX) and the control
// bytes ENQ, ACK and NAK between frames. Other bytes between frames (the
// zero byte after a line frame, noise) are dropped. An STX inside a frame
// means that the earlier one was cut: a new frame starts there. A frame body
// longer than kMaxBody is dropped whole and counted.
class Collector {
public:
    static constexpr size_t kMaxBody = 1024;
    enum class Unit { None, Frame, Control };

    Unit push(uint8_t b);
    const Bytes& body() const { return body_; }  // between STX and ETX, both left out
    uint8_t control() const { return control_; }
    uint32_t overflows() const { return overflows_; }

private:
    bool inFrame_ = false;
    Bytes body_;
    uint8_t control_ = 0;
    uint32_t overflows_ = 0;
};

}  // namespace gateway
}  // namespace vandsim

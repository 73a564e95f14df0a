// SPDX-License-Identifier: MIT
#include "vandsim/gateway_wire.h"

namespace vandsim {
namespace gateway {

// The byte sum modulo 100 as two decimal digits, zero-padded: "bO01" adds up to 274 and gives
// "74", and no bytes at all give "00".
std::string checkDigits(const uint8_t* data, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += data[i];
    sum %= 100;
    return {static_cast<char>('0' + sum / 10), static_cast<char>('0' + sum % 10)};
}

std::string renderBytes(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n + 8);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        const char* name = nullptr;
        switch (b) {
        case kNul: name = "<NUL>"; break;
        case kStx: name = "<STX>"; break;
        case kEtx: name = "<ETX>"; break;
        case kEot: name = "<EOT>"; break;
        case kEnq: name = "<ENQ>"; break;
        case kAck: name = "<ACK>"; break;
        case kLf: name = "<LF>"; break;
        case kCr: name = "<CR>"; break;
        case kNak: name = "<NAK>"; break;
        default: break;
        }
        if (name != nullptr) {
            out += name;
        } else if (b < 0x20 || b >= 0x7F || b == '<') {
            // A literal '<' is escaped too, as "<3c>", so it cannot be mistaken for the start of a
            // control byte's name.
            out += '<';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
            out += '>';
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

Collector::Unit Collector::push(uint8_t b) {
    if (!inFrame_) {
        if (b == kStx) {
            inFrame_ = true;
            // Cleared here, not at ETX, so the caller can still read the finished body after
            // Unit::Frame.
            body_.clear();
        } else if (b == kEnq || b == kAck || b == kNak) {
            control_ = b;
            return Unit::Control;
        }
        return Unit::None;
    }
    if (b == kEtx) {
        inFrame_ = false;
        return Unit::Frame;
    }
    // An STX inside a frame drops the partial body and starts afresh, without counting an
    // overflow.
    if (b == kStx) {
        body_.clear();
        return Unit::None;
    }
    body_.push_back(b);
    // A body of exactly kMaxBody bytes still passes. One more drops the frame, and what follows is
    // read as bytes between frames until the next STX.
    if (body_.size() > kMaxBody) {
        inFrame_ = false;
        body_.clear();
        ++overflows_;
    }
    return Unit::None;
}

}  // namespace gateway
}  // namespace vandsim

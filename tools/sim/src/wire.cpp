// SPDX-License-Identifier: MIT
#include "vandsim/wire.h"

namespace vandsim {

// Converts between plain bodies and the framed bytes on the line, and prints bytes for a log.
// stuffFrame adds the frame marks and escapes; FrameCollector picks frames out of a stream byte by
// byte and keeps them in escaped form, and unstuffBody removes the escapes from the part between
// the marks. The checksum is the two's complement of the byte sum, so data and checksum together
// add up to 0 modulo 256.
uint8_t checksum(const uint8_t* data, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<uint8_t>(0u - sum);
}

Bytes stuffFrame(const Bytes& body) {
    Bytes out;
    // The worst case: every body byte doubled, plus two start bytes and one end byte.
    out.reserve(body.size() * 2 + 3);
    out.push_back(kFrameStart);
    out.push_back(kFrameStart);
    for (uint8_t b : body) {
        if (needsEscape(b)) {
            out.push_back(kEscape);
            // 0x7D leaves as 1, and unstuffBody ORs it onto kFrameStart to get 0x7D back. The
            // round trip therefore works only for values that differ from kFrameStart in the low
            // two bits alone.
            out.push_back(static_cast<uint8_t>(b & 3));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kFrameEnd);
    return out;
}

bool unstuffBody(const uint8_t* data, size_t n, Bytes& out) {
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (data[i] != kEscape) {
            out.push_back(data[i]);
            continue;
        }
        // An escape needs a following byte of 0 to 3. On failure out holds what was decoded so
        // far.
        if (i + 1 >= n || data[i + 1] > 3) return false;
        out.push_back(static_cast<uint8_t>(data[i + 1] | kFrameStart));
        ++i;
    }
    return true;
}

std::string hexLineHidingPassword(const uint8_t* data, size_t n) {
    // Body byte 2 is the command; 3 to 5 carry the password of an 'O'.
    constexpr size_t kCommandAt = 2, kPasswordFrom = 3, kPasswordTo = 6;
    static const char digits[] = "0123456789abcdef";
    std::string line;
    line.reserve(n * 3);
    bool inFrame = false, password = false, escaped = false;
    size_t at = 0;  // index of the body byte being read, escapes removed
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        bool hide = false;
        if (!inFrame) {
            if (b == kFrameStart && i + 1 < n && data[i + 1] == kFrameStart) {
                inFrame = true;
                password = escaped = false;
                at = 0;
                if (i > 0) line.push_back(' ');
                line += "7c 7c";
                ++i;
                continue;
            }
        } else if (b == kFrameEnd && !escaped) {
            inFrame = false;
        } else if (!(at == 0 && b == kFrameStart && !escaped)) {
            // '|' right after the opening pair belongs to it.
            hide = password && at >= kPasswordFrom && at < kPasswordTo;
            // hide is settled before the index moves, and an escape byte does not move it, so both
            // bytes of an escaped pair are masked.
            if (escaped || b != kEscape) {
                if (at == kCommandAt) password = (escaped ? static_cast<uint8_t>(b | kFrameStart) : b) == 'O';
                ++at;
                escaped = false;
            } else {
                escaped = true;
            }
        }
        if (i > 0) line.push_back(' ');
        if (hide) {
            line += "**";
        } else {
            line.push_back(digits[b >> 4]);
            line.push_back(digits[b & 0x0F]);
        }
    }
    return line;
}

std::string hexLine(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string line;
    line.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) line.push_back(' ');
        line.push_back(digits[data[i] >> 4]);
        line.push_back(digits[data[i] & 0x0F]);
    }
    return line;
}

void FrameCollector::reset() {
    state_ = State::Idle;
    frame_.clear();
    complete_ = false;
}

// Returns true on the end byte. The frame then stays readable until the next push, which clears
// it.
bool FrameCollector::push(uint8_t b) {
    if (complete_) reset();
    switch (state_) {
    case State::Idle:
        if (b == kFrameStart) {
            frame_.assign(1, b);
            state_ = State::OneBar;
        }
        return false;
    case State::OneBar:
        if (b == kFrameStart) {
            frame_.push_back(b);
            state_ = State::Body;
        } else {
            reset();
        }
        return false;
    case State::Body:
        if (b == kFrameStart) {
            if (frame_.size() == 2) return false;  // more bars after the opening pair
            // A bar after body bytes is taken as the start of a new frame, and the unfinished one
            // is dropped.
            frame_.assign(1, b);
            state_ = State::OneBar;
            return false;
        }
        frame_.push_back(b);
        if (b == kFrameEnd) {
            state_ = State::Idle;
            complete_ = true;
            return true;
        }
        // Keeps a stream without an end byte from growing the frame without limit.
        if (frame_.size() > kMaxFrame) reset();
        return false;
    }
    return false;
}

}  // namespace vandsim

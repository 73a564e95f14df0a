// SPDX-License-Identifier: MIT
// The collector of Direct frames on the serial line: fed the bytes as they
// arrive, it keeps the first frame that opens with two bars and closes with
// '}'. The trace masker walks rendered bytes with the same collector, so both
// agree on where a frame starts.
#pragma once

#include <cstdint>

// Longest frame the collector keeps: characters counted after the first bar.
constexpr int kMaxCollected = 1025;

class ReplyCollector {
public:
    // The numbers show in the time-out trace line.
    enum State { kIdle = 0, kOneBar = 1, kBars = 2, kBody = 3, kComplete = 4 };

    // Where a byte just fed stands.
    enum class Place {
        Outside,     // belongs to no frame (dropped)
        Bar,         // a bar before the frame body
        FrameStart,  // the second bar: the body follows
        Body,        // a body byte, the closing '}' included
    };

    // Kept bytes go to store (which must hold kMaxCollected + 2 bytes), or
    // nowhere when it is null.
    explicit ReplyCollector(uint8_t* store = nullptr) : store_(store) {}

    Place feed(uint8_t c);
    // Back to waiting for a frame: after a time-out or once a complete frame
    // has been judged.
    void reset() { state_ = kIdle; }

    State state() const { return state_; }
    bool complete() const { return state_ == kComplete; }
    // Characters kept after the first bar; at completion the frame's length
    // less one.
    int count() const { return count_; }

private:
    void keep(uint8_t c) {
        if (store_ != nullptr) store_[count_] = c;
    }

    uint8_t* store_;
    State state_ = kIdle;
    int count_ = 0;
};

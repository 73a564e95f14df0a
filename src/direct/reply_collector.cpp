// SPDX-License-Identifier: MIT
#include "direct/reply_collector.h"

#include "direct/direct_codec.h"

// Sorts serial bytes one at a time into frames, with the state alone deciding what the next byte
// means. Two bars open a frame, body bytes follow until the closing mark, and the kept frame then
// blocks further input until reset() is called. count_ is the index of the last byte kept.
ReplyCollector::Place ReplyCollector::feed(uint8_t c) {
    switch (state_) {
        case kIdle:
            if (c != kFrameStart) return Place::Outside;
            count_ = 0;
            keep(c);
            state_ = kOneBar;
            return Place::Bar;
        case kOneBar:
            if (c != kFrameStart) {
                state_ = kIdle;
                return Place::Outside;
            }
            ++count_;
            keep(c);
            state_ = kBars;
            return Place::FrameStart;
        case kBars:
            // Extra bars are not kept, so "||||" ahead of a body is stored as just two.
            if (c == kFrameStart) return Place::Bar;
            state_ = kBody;
            [[fallthrough]];
        case kBody:
            if (count_ > kMaxCollected - 1) {
                // Longer than any reply: dropped, never judged.
                state_ = kIdle;
                return Place::Outside;
            }
            ++count_;
            keep(c);
            if (c == kFrameEnd) {
                if (store_ != nullptr) store_[count_ + 1] = 0;
                state_ = kComplete;
            }
            return Place::Body;
        case kComplete:
            break;
    }
    // A complete frame takes nothing more until it has been judged.
    return Place::Outside;
}

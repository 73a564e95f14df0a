// SPDX-License-Identifier: MIT
#include "direct/trace_render.h"

#include <cstring>

#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/reply_collector.h"
#include "trace/trace.h"

// Decides which bytes of a Direct frame must stay out of the trace, and renders the rest.
// WalkFrame runs a collector without a store to place each byte, and SecretTracker turns that
// place into a yes or no. The render functions either build a mask from those answers or write the
// text directly. Requests not yet stuffed have no bars to follow, so they are masked by fixed
// position instead.
bool IsPasswordCommand(const CommandContext& cx) { return cx.cCmd == 'J' && cx.nFile == kPasswordCode; }

void SecretTracker::startFrame() {
    // The two bars hold offsets 0 and 1, so the first body byte becomes offset 2.
    offset_ = 1;
    escape_ = false;
    lastSecret_ = false;
    // Starting again from the command keeps a frame recognised by its own code from masking the
    // one after it.
    passFrame_ = pass_;
}

bool SecretTracker::body(uint8_t c) {
    if (c == kFrameEnd) {
        escape_ = false;
        return false;
    }
    if (escape_) {
        // The second half of an escaped byte shows as much as the first.
        escape_ = false;
        return lastSecret_;
    }
    ++offset_;
    // An escape and the byte after it share one offset. If offset 5 is escaped, both halves are
    // masked and the next byte is still offset 6.
    if (c == kEscape) escape_ = true;
    // This must come before the range test below: the code at offset 4 is shown itself but turns
    // on the mask for offsets 5 to 8.
    if (offset_ == 4 && (c == kPasswordCode || c == 'o' || c == 0xCF)) passFrame_ = true;
    lastSecret_ = passFrame_ && offset_ >= 5 && offset_ <= 8;
    return lastSecret_;
}

bool SecretTracker::next(ReplyCollector::Place place, uint8_t c) {
    switch (place) {
        case ReplyCollector::Place::Outside: return outside();
        case ReplyCollector::Place::Bar: return false;
        case ReplyCollector::Place::FrameStart: startFrame(); return false;
        case ReplyCollector::Place::Body: return body(c);
    }
    return outside();
}

namespace {

// Calls visit(index, secret) for every byte of the bytes as they travel. The
// frames in them are found as the serial collector finds them, so stray bars
// ahead of a frame cannot move the mask off the password bytes.
template <class Visit>
void WalkFrame(bool pass, const uint8_t* f, int n, Visit visit) {
    SecretTracker t(pass);
    ReplyCollector collector;
    for (int i = 0; i < n; ++i) {
        visit(i, t.next(collector.feed(f[i]), f[i]));
        // A complete collector places everything after it outside, so without the reset a second
        // frame in the same bytes would not be recognised.
        if (collector.complete()) collector.reset();
    }
}

bool AnySecret(bool pass, const uint8_t* f, int n) {
    bool any = false;
    WalkFrame(pass, f, n, [&](int, bool secret) { any = any || secret; });
    return any;
}

}  // namespace

void RenderFrameForTrace(const CommandContext& cx, const uint8_t* frame, int count, char* out,
                         size_t cap) {
    if (out == nullptr || cap == 0) return;
    out[0] = '\0';
    if (frame == nullptr || count < 1) return;
    const bool pass = IsPasswordCommand(cx);
    if (!AnySecret(pass, frame, count)) {
        RenderBytes(frame, out, count, cap);
        return;
    }
    // Walk once more to learn each byte's place; frames are short.
    const int kMaxMasked = 2048;
    // Needs no initial values, because the walk sets an entry for each index below n. Bytes past
    // kMaxMasked are left out of the masked render.
    bool mask[kMaxMasked];
    int n = count < kMaxMasked ? count : kMaxMasked;
    WalkFrame(pass, frame, n, [&](int i, bool secret) { mask[i] = secret; });
    RenderBytesMasked(frame, out, n, cap, mask);
}

void RenderRequestForTrace(const CommandContext& cx, const uint8_t* request, int count, char* out,
                           size_t cap) {
    if (out == nullptr || cap == 0) return;
    out[0] = '\0';
    if (request == nullptr || count < 1) return;
    if (!IsPasswordCommand(cx)) {
        RenderBytes(request, out, count, cap);
        return;
    }
    bool mask[kOrderBufferSize] = {};
    const int n = count < kOrderBufferSize ? count : kOrderBufferSize;
    // These are travelling offsets 5 to 8 less the two bars, which the request does not carry yet.
    for (int i = 3; i <= 6 && i < n; ++i) mask[i] = true;
    RenderBytesMasked(request, out, n, cap, mask);
}

bool SecretAt(const CommandContext& cx, const uint8_t* frame, int count, int index) {
    if (frame == nullptr || index < 0 || index >= count) return false;
    bool secret = false;
    // A byte's secrecy depends only on the bytes before it and itself, so the walk can stop at
    // index.
    WalkFrame(IsPasswordCommand(cx), frame, index + 1, [&](int i, bool s) {
        if (i == index) secret = s;
    });
    return secret;
}

void TextForTrace(const CommandContext& cx, const uint8_t* bytes, int count, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return;
    out[0] = '\0';
    if (bytes == nullptr || count < 1) return;
    size_t used = 0;
    bool ended = false;  // the text ends at its first zero
    WalkFrame(IsPasswordCommand(cx), bytes, count, [&](int i, bool secret) {
        // Keeps one place for the closing zero: a cap of 4 gives at most three characters.
        if (ended || used + 1 >= cap) return;
        if (bytes[i] == 0) {
            ended = true;
            return;
        }
        out[used++] = secret ? '*' : static_cast<char>(bytes[i]);
    });
    out[used] = '\0';
}

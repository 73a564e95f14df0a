// SPDX-License-Identifier: MIT
// Rendering of Direct frames for the trace, with the scale password kept out
// of the log.
//
// A password frame carries the six password characters as three packed bytes
// at frame offsets 5 to 7 (after the two bars), and its checksum at offset 8
// gives them away in part; those bytes are shown as "** " (or '*' in text).
// A frame is taken for a password frame while the command under way is pass,
// and also whenever its offset-4 byte is the password code ('O', or the reply
// codes 'o' and 0xCF), so that a late echo seen by a later command is masked
// too. While pass is under way, bytes outside any frame are masked as well:
// nothing tells what they carry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"
#include "direct/reply_collector.h"
#include "trace/trace.h"

bool IsPasswordCommand(const CommandContext& cx);

// The per-character lines of the collector and the frame renders must cost
// nothing while their kind is off.
inline bool TraceWants(TraceKind kind) { return TraceKindEnabled(kind); }

// Follows the frames character by character, as the collector places them.
class SecretTracker {
public:
    explicit SecretTracker(bool passCommand) : pass_(passCommand) {}
    // Whether the byte c, which the collector placed so, must not be shown.
    bool next(ReplyCollector::Place place, uint8_t c);
    // The two bars have been seen; what follows is the frame body.
    void startFrame();
    // A character that belongs to no frame.
    bool outside() const { return pass_; }
    // The next body character (the closing '}' included); true when it must
    // not be shown.
    bool body(uint8_t c);

private:
    bool pass_;
    bool passFrame_ = false;
    bool escape_ = false;
    bool lastSecret_ = false;
    int offset_ = 1;
};

// RenderBytes of a frame as it travels (bars, escapes), secrets masked.
void RenderFrameForTrace(const CommandContext& cx, const uint8_t* frame, int count, char* out,
                         size_t cap);
// RenderBytes of a request before stuffing, password bytes (3 to 5 and the
// checksum at 6) masked.
void RenderRequestForTrace(const CommandContext& cx, const uint8_t* request, int count, char* out,
                           size_t cap);
// Whether the byte at index of a frame as it travels is one not to show.
bool SecretAt(const CommandContext& cx, const uint8_t* frame, int count, int index);
// The received bytes as text, up to the first zero, secrets as '*'.
void TextForTrace(const CommandContext& cx, const uint8_t* bytes, int count, char* out, size_t cap);


// SPDX-License-Identifier: MIT
// What every gateway exchange shares: its set-up, the wait for the box, the
// receive ring taken byte by byte, and the frames written to the port.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "link/comm_port.h"

// How a wait for the box ended.
enum class BoxWait {
    Bytes,     // bytes arrived; they are in the receive ring
    TimedOut,  // the deadline passed with nothing
    Ended,     // wridirEvent was set
    Lost,      // the device went away under the port
};

// A wait notices wridirEvent within this time.
constexpr unsigned kEventPollMs = 100;

// Applies the port settings (when configure is set) and resets wridirEvent.
// Returns 0, or 9 traced under function when either fails.
int32_t GatewaySetUp(CCommPort& port, const char* function, bool configure);

// Sleeps on the port until bytes arrive, wridirEvent is set or the port's
// clock reaches deadlineMs. Bytes that keep arriving without completing
// anything never move the deadline: that is the caller's to do.
BoxWait WaitForBox(CommandContext& cx, CCommPort& port, uint64_t deadlineMs, const char* function);

// What a wait means for the exchange that made it.
enum class WaitOutcome {
    Bytes,   // bytes to take from the ring
    Resend,  // a time-out within the retries: the frame goes out again
    Done,    // the exchange ends with *result
};
// Judges a wait: a lost device gives 11118, wridirEvent 4 (with exitText
// traced under exitFunction), a time-out one more of *timeouts, and 3 once
// they exceed the retries ("Time Out" traced under function otherwise).
WaitOutcome JudgeWait(const CommandContext& cx, BoxWait wait, const char* function, const char* exitFunction, const char* exitText,
                      uint32_t* timeouts, int32_t* result);

// After the answer to a frame, before the next frame goes out: takes
// whatever else comes until the line has been quiet for a few character
// times (for at most timeoutMs) and says whether another ACK or NAK was
// among it, or the line never went quiet. The box answers each frame once;
// a second answer may be the late one of an earlier frame, and the next
// frame would take it for its own.
bool AnswerRepeated(CommandContext& cx, CCommPort& port, const char* function);

// The next byte of the receive ring, taken under rxLock; false when empty.
bool TakeFromRing(CommandContext& cx, uint8_t* byte);
// Drops whatever the ring holds.
void EmptyRing(CommandContext& cx);

// Clears the ring and writes the frame; traces "Transfer Complete" or
// "Transfer Incomplete" under function. mask keeps bytes out of the trace.
bool SendToBox(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length, const char* function,
               const bool* mask = nullptr);
// One control byte (ACK or NAK) in answer to the box; a failure is traced.
void AnswerBox(CCommPort& port, uint8_t byte, const char* function);

// The exchange's end line "Exit ... with code %d" under function.
void TraceExit(const char* function, const char* format, int32_t result);

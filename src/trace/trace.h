// SPDX-License-Identifier: MIT
// Trace calls made from every layer. A call formats its line on the caller's
// thread and queues it for the monitor thread; it never waits for the disk and
// never reports a failure to its caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The depth of the layer that writes a line, outermost at 6; it sets the
// indentation. The numbers are those the log shows.
enum class TraceLevel : int {
    Link = 0,      // opening and closing of the link
    Io = 1,        // single reads and writes, reply checks
    Exchange = 2,  // one frame exchange: request, waits, time-outs, repeats
    Step = 4,      // steps inside a command flow
    Flow = 5,      // entry and exit of a command flow
    Command = 6,   // command dispatch
};

// What a line tells, which marker it carries and which flag lets it through.
enum class TraceKind : int {
    InfoReceive = 1,  // "|IR|", traceInfo
    InfoSend = 2,     // "|IS|", traceInfo
    Info = 3,         // "| I|", traceOn only
    Error = 4,        // "| E|", traceErrors
    DataReceive = 5,  // "|DR|", traceData
    DataSend = 6,     // "|DS|", traceData
    Data = 7,         // "| D|", traceOn only
};

void TraceLine(TraceLevel level, TraceKind kind, const char* functionName, const char* text);
// As TraceLine, followed by ". " and the system text of the last error.
void TraceLastError(TraceLevel level, TraceKind kind, const char* functionName, const char* text);
// As TraceLastError with the error code given.
void TraceError(TraceLevel level, TraceKind kind, const char* functionName, const char* text,
                uint32_t errorCode);
// One error line naming a serial communication error flag.
void TraceCommErrors(uint32_t errors);

// Readable text of count bytes (Direct: "7c " style pairs and [STXL] names;
// gateway: the characters with control bytes named). Writes at most outCap - 1
// characters and a terminating zero; when the text does not fit it is cut at a
// whole byte and ends in "...".
void RenderBytes(const uint8_t* bytes, char* out, int count, size_t outCap);
// RenderBytes with every byte whose mask entry is set shown as "** " (mask
// holds count entries; null masks nothing).
void RenderBytesMasked(const uint8_t* bytes, char* out, int count, size_t outCap, const bool* mask);
// Room that RenderBytes needs for count bytes, terminator included.
// The longest rendering of one byte is a seven-character name such as "[STXL] ".
constexpr size_t kMaxByteText = 7;
constexpr size_t RenderBytesRoom(int count) {
    return count > 0 ? static_cast<size_t>(count) * kMaxByteText + 1 : 1;
}

// Whether a line of this kind passes the filter now: callers that would spend
// work on a line (rendering a frame) ask first.
bool TraceKindEnabled(TraceKind kind);

// Warning boxes for failures of the library's own machinery.
void WarnFailed(const char* what);
void WarnFailedLastError(const char* what);

// Room for every piece of a trace line besides its text: time, marker, level,
// name field, indentation, line end and terminator.
constexpr size_t kTraceLineOverhead = 64;

// Builds the line of TraceLine (without the status message number) into out;
// returns its length, or 0 when the filter drops it. A line longer than cap
// allows has its text cut and still ends in CR LF. Exposed for tests.
size_t FormatTraceLine(char* out, size_t cap, int level, int kind, const char* functionName,
                       const char* text);

// As FormatTraceLine without the filter (any kind 1 to 7): the lines that the
// log writer adds of its own.
size_t FormatUnfilteredTraceLine(char* out, size_t cap, int level, int kind, const char* functionName,
                                 const char* text);

// Tests observe every queued status message (number included) through this hook.
typedef void (*TraceObserver)(const char* statusMessage, void* context);
void SetTraceObserver(TraceObserver observer, void* context);

// Tests give the lines a time of day of their own; nullptr restores the clock.
typedef plat::LocalTime (*TraceClock)();
void SetTraceClock(TraceClock clock);

// Trace calls made from every layer. A call formats its line on the caller's
// thread and queues it for the monitor thread; it never waits for the disk and
// never reports a failure to its caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Kinds: 1 "|IR|", 2 "|IS|", 3 "| I|", 4 "| E|", 5 "|DR|", 6 "|DS|", 7 "| D|".
void TraceLine(int level, int kind, const char* functionName, const char* text);
// As TraceLine, followed by ". " and the system text of the last error.
void TraceLastError(int level, int kind, const char* functionName, const char* text);
// As TraceLastError with the error code given.
void TraceError(int level, int kind, const char* functionName, const char* text, uint32_t errorCode);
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
size_t RenderBytesRoom(int count);

// Whether a line of this kind passes the filter now: callers that would spend
// work on a line (rendering a frame) ask first.
bool TraceKindEnabled(int kind);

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

// SPDX-License-Identifier: MIT
// The trace calls: filter, line building and hand-over to the queue.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"
#include "trace/trace_scope.h"

namespace {

std::atomic<TraceClock> g_traceClock{nullptr};

// Filtered-out lines must cost no more than these flag tests: some paths trace
// every byte they receive.
inline bool LogWants(int kind) {
    if (LinkSettings.traceOn.load(std::memory_order_relaxed) == 0) return false;
    switch (kind) {
        case 1:
        case 2:
            return LinkSettings.traceInfo.load(std::memory_order_relaxed) != 0;
        case 5:
        case 6:
            return LinkSettings.traceData.load(std::memory_order_relaxed) != 0;
        case 4:
            return LinkSettings.traceErrors.load(std::memory_order_relaxed) != 0;
        case 3:
        case 7:
            return true;
        default:
            return false;
    }
}

// A line is built when the shared log or the calling link's own sink takes it.
inline bool Wanted(int kind) {
    if (LogWants(kind)) return true;
    return kind >= 1 && kind <= 7 && CurrentTraceSink() != nullptr;
}

const char* const kMarkers[8] = {"", "|IR|", "|IS|", "| I|", "| E|", "|DR|", "|DS|", "| D|"};

const size_t kNameField = 10;
const int kOutermostLevel = 6;

// Appends pieces without ever passing the limit it was given.
class LineWriter {
public:
    LineWriter(char* out, size_t limit) : out_(out), limit_(limit) {}
    void put(const char* s, size_t n) {
        size_t room = limit_ - used_;
        if (n > room) n = room;
        memcpy(out_ + used_, s, n);
        used_ += n;
    }
    void put(const char* s) { put(s, strlen(s)); }
    void fill(char c, size_t n) {
        size_t room = limit_ - used_;
        if (n > room) n = room;
        memset(out_ + used_, c, n);
        used_ += n;
    }
    void widen(size_t limit) { limit_ = limit; }
    size_t used() const { return used_; }

private:
    char* out_;
    size_t limit_;
    size_t used_ = 0;
};

// The line of a trace call, without its number: time, marker, level, name
// field, indentation, text, an optional tail and CR LF. Always zero-terminated
// within cap; the text is cut before the line end when the line does not fit.
size_t BuildLine(char* out, size_t cap, int level, int kind, const char* functionName,
                 const char* text, size_t textLength, const char* tail, size_t tailLength) {
    if (out == nullptr || cap == 0) return 0;
    size_t limit = cap - 1;
    LineWriter w(out, limit >= 2 ? limit - 2 : 0);

    TraceClock clock = g_traceClock.load();
    plat::LocalTime t = clock != nullptr ? clock() : plat::localTime();
    char piece[48];
    int n = snprintf(piece, sizeof piece, "%02d:%02d:%02d,%03d%s%d|", t.hour, t.minute, t.second,
                     t.millisecond, kMarkers[kind], level);
    if (n > 0) w.put(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);

    size_t nameLength = 0;
    if (functionName != nullptr) {
        while (nameLength < kNameField && functionName[nameLength] != '\0') ++nameLength;
        w.put(functionName, nameLength);
    }
    w.fill(' ', kNameField - nameLength);
    w.put("|", 1);

    // Levels run from 0 to 6; one below 0 indents as level 0, so the
    // indentation never outgrows the room reserved for it.
    int depth = level < 0 ? 0 : level;
    if (depth < kOutermostLevel) w.fill(' ', static_cast<size_t>(kOutermostLevel - depth));

    if (text != nullptr) w.put(text, textLength);
    if (tail != nullptr) w.put(tail, tailLength);
    w.widen(limit);
    w.put("\r\n", 2);
    out[w.used()] = '\0';
    return w.used();
}

// Builds the line on the stack when it is short, on the heap otherwise, and
// queues it. A line that cannot be built is dropped.
void QueueLine(int level, int kind, const char* functionName, const char* text, const char* tail,
               size_t tailLength) {
    size_t textLength = text != nullptr ? strlen(text) : 0;
    size_t cap = textLength + tailLength + kTraceLineOverhead;
    if (cap < textLength) return;  // cannot be sized
    char small[512];
    small[0] = '\0';
    char* buf = cap <= sizeof small ? small : static_cast<char*>(malloc(cap));
    if (buf == nullptr) return;
    size_t length = BuildLine(buf, cap, level, kind, functionName, text, textLength, tail, tailLength);
    if (const TraceSink* sink = CurrentTraceSink()) sink->write(sink->user, level, kind, buf, length);
    if (LogWants(kind)) g_Monitor.InsertMessage(buf, length);
    if (buf != small) free(buf);
}

void QueueLineWithError(int level, int kind, const char* functionName, const char* text,
                        uint32_t code) {
    char tail[600];
    tail[0] = '.';
    tail[1] = ' ';
    size_t n = plat::errorText(code, tail + 2, sizeof tail - 2);
    QueueLine(level, kind, functionName, text, tail, n + 2);
}

}  // namespace

bool TraceKindEnabled(TraceKind kind) { return Wanted(static_cast<int>(kind)); }

void SetTraceClock(TraceClock clock) { g_traceClock.store(clock); }

size_t FormatTraceLine(char* out, size_t cap, int level, int kind, const char* functionName,
                       const char* text) {
    if (!LogWants(kind)) return 0;
    return BuildLine(out, cap, level, kind, functionName, text, text != nullptr ? strlen(text) : 0,
                     nullptr, 0);
}

size_t FormatUnfilteredTraceLine(char* out, size_t cap, int level, int kind, const char* functionName,
                                 const char* text) {
    if (kind < 1 || kind > 7) return 0;
    return BuildLine(out, cap, level, kind, functionName, text, text != nullptr ? strlen(text) : 0,
                     nullptr, 0);
}

void TraceLine(TraceLevel level, TraceKind kind, const char* functionName, const char* text) {
    if (!Wanted(static_cast<int>(kind))) return;
    QueueLine(static_cast<int>(level), static_cast<int>(kind), functionName, text, nullptr, 0);
}

void TraceLastError(TraceLevel level, TraceKind kind, const char* functionName, const char* text) {
    uint32_t code = plat::lastError();  // before anything else can change it
    if (!Wanted(static_cast<int>(kind))) return;
    QueueLineWithError(static_cast<int>(level), static_cast<int>(kind), functionName, text, code);
}

void TraceError(TraceLevel level, TraceKind kind, const char* functionName, const char* text,
                uint32_t errorCode) {
    if (!Wanted(static_cast<int>(kind))) return;
    QueueLineWithError(static_cast<int>(level), static_cast<int>(kind), functionName, text, errorCode);
}

void TraceCommErrors(uint32_t errors) {
    if (!Wanted(static_cast<int>(TraceKind::Error))) return;
    static const struct {
        uint32_t flag;
        const char* name;
    } kFlags[] = {
        {0x0001, "<CE_RXOVER>"}, {0x0002, "<CE_OVERRUN>"}, {0x0004, "<CE_RXPARITY>"},
        {0x0008, "<CE_FRAME>"},  {0x0010, "<CE_BREAK>"},   {0x0100, "<CE_TXFULL>"},
        {0x0200, "<CE_PTO>"},    {0x0400, "<CE_IOE>"},     {0x0800, "<CE_DNS>"},
        {0x1000, "<CE_OOP>"},    {0x8000, "<CE_MODE>"},
    };
    // Every flag of the mask is named; bits without a name, or an empty mask,
    // are shown as a number.
    char text[256];
    size_t used = 0;
    uint32_t unnamed = errors;
    for (const auto& f : kFlags) {
        if ((errors & f.flag) == 0) continue;
        unnamed &= ~f.flag;
        size_t n = strlen(f.name);
        memcpy(text + used, f.name, n);  // all eleven names fit in text
        used += n;
    }
    if (unnamed != 0 || errors == 0) {
        snprintf(text + used, sizeof text - used, "<CE 0x%04X>", static_cast<unsigned>(unnamed));
    } else {
        text[used] = '\0';
    }
    TraceLine(TraceLevel::Io, TraceKind::Error, "IO", text);
}

// SPDX-License-Identifier: MIT
// The trace log reader's state while it reads, shared by the files that take
// the lines of each kind: the link, the line being joined, the exchange under
// way. Not part of the reader's interface.
#pragma once

#include <string>
#include <string_view>

#include "trace_log.h"

namespace tracelog {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHalfDayMs = kDayMs / 2;

inline bool Is(std::string_view a, const char* b) { return a == b; }

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The number behind prefix, as in "Exit ExeCmd with code -1".
bool NumberAfter(std::string_view text, std::string_view prefix, int* value);

// "Exit <routine> with code N" of a routine, as the gateway exchanges and the
// Ethernet exchange write it.
bool ExitCode(std::string_view text, int* value);

const char* VerdictWords(std::string_view text);

// Number of digits from at, up to n.
bool Digits(std::string_view s, size_t at, size_t n, int* value);

// The request bytes in a Direct frame: between the bars and the end, freed
// of escapes, without the checksum.
Frame UnstuffRequest(const Frame& frame);

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline bool SameFrame(const Frame& a, const Frame& b) { return a.bytes == b.bytes && a.hidden == b.hidden; }

struct Reader::State {
    Sink sink;
    Limits limits;
    Stats stats;

    // The link as the open lines describe it; it holds across commands.
    Link link = Link::Unknown;
    std::string address;
    std::string udpIp, udpPort;

    // Lines.
    std::string partial;  // a line not yet ended, from the chunk before
    bool partialLong = false;
    bool lastWasLibrary = false;
    bool lastBreaks = false;  // the last library line's text carries a line break of its own
    int64_t dayOffset = 0;
    int64_t lastTod = -1;

    // The exchange under way.
    bool open = false;
    Exchange ex;
    bool sendPending = false;  // a frame line made an attempt that its "Transfer Complete" confirms
    bool headerPending = false;  // the flow's request line came; the frame of DoCmd belongs to it
    size_t kept = 0;            // about what the exchange under way keeps, in bytes
    Frame lastFrame;            // the frame DoCmd built: the one sent when its send line is filtered out
    Frame received;             // serial bytes collected since the last frame
    int64_t receivedAt = 0;
    std::string gatewayRecord;  // the record of the last gateway reply, until the PC acknowledges it
    bool gatewayRecordPending = false;

    explicit State(Sink s, Limits l) : sink(std::move(s)), limits(l) {}

    // ms since midnight of the log's first day, a day on at each turn past midnight.
    int64_t clock(const TraceLine& line);
    // A new exchange; the one under way, if any, ends as it stands.
    void begin(const TraceLine& line, int64_t now);
    void ensure(const TraceLine& line, int64_t now);
    // The exchange under way, counted up, to the sink.
    void flush();
    Request* current() { return ex.requests.empty() ? nullptr : &ex.requests.back(); }

    // Whether n more bytes may be kept in the exchange under way.
    bool room(size_t n);
    Request* newRequest(int64_t now);
    void describeDirect(Request* r);
    void describeGateway(Request* r);
    Attempt* newAttempt(Request* r, const Frame& frame, int64_t now);
    Attempt* currentAttempt();
    Reply* addReply(Frame frame, int64_t at);
    Reply* lastReply();

    // Serial bytes gathered so far become one reply.
    void closeReceived(bool framed);
    void record(std::string_view text, bool written);
    void error(std::string_view text);
    void noteOnAttempt(std::string_view text);
    void markLink(Link l);

    // A Direct frame sent (serial, UDP, or the frame that awaits no answer):
    // the first send of the request just built, or a repeat of the last one.
    void directSend(const TraceLine& line, int64_t now);
    // One physical line; the handlers of a library line by its function name.
    void take(std::string_view line, bool longLine);
    void line(const TraceLine& l, int64_t now);
    void directLine(const TraceLine& l, int64_t now);
    void gatewayLine(const TraceLine& l, int64_t now);
};

}  // namespace tracelog

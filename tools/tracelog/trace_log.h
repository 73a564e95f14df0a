// SPDX-License-Identifier: MIT
// Reading the library's trace log (DezavOdod.log) back into what happened:
// one Exchange per command the caller ran, from its description line to its
// "Exit ExeCmd" line, with every request frame it sent, each send of it, what
// came back and after how long. The reader streams: it takes the log in
// chunks of any size and hands each exchange to a sink as soon as it ends,
// so its memory stays within the limits below whatever the input is. It
// needs nothing but the C++ standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tracelog {

// No code was logged (a cut log, a command whose exit line is missing).
constexpr int kNoCode = -2147483647 - 1;

enum class Link { Unknown, Serial, Udp, Gateway };
const char* LinkName(Link link);  // "serial", "udp", "gateway", "unknown"

// Bytes as the log shows them. The log renders frames; the password's bytes
// are masked there ("**") and stay masked here: hidden[i] is set and
// bytes[i] is 0. cut: the log cut the rendering short ("...").
struct Frame {
    std::string bytes;
    std::vector<bool> hidden;
    bool cut = false;

    bool empty() const { return bytes.empty(); }
    size_t size() const { return bytes.size(); }
};

// One reply (or one read of the link) after a send.
struct Reply {
    int64_t timeMs = 0;    // when it was logged, ms since midnight of the log's first day
    int64_t delayMs = 0;   // since the send it answers
    Frame frame;           // the bytes received
    std::string verdict;   // the check's verdict in words ("valid", "refused (NACK)", ...), empty if not logged
    std::string record;    // gateway: the record line it carried, without its CR LF and check digits
};

// One send of a request frame (the first, or a repeat).
struct Attempt {
    int64_t timeMs = 0;
    Frame frame;                 // the frame as it went on the link
    std::vector<Reply> replies;  // what came back to this send, in order
    bool timedOut = false;       // a time-out ended the wait for this send
    std::vector<std::string> notes;  // the library's error lines about this send ("Transfer Incomplete")
};

// One request: a Direct request header with its frame (all sends of it), or
// one frame of a gateway exchange (a request, a record, an ACK, a NAK).
struct Request {
    int64_t timeMs = 0;
    Frame header;       // Direct: the request bytes before stuffing; gateway: the frame
    char letter = 0;    // Direct: the command byte ('P', 'Q', 'J', 'O', 'j'); gateway: the frame's request letter, 0 if none
    int file = -1;      // -1: not in the request
    int record = -1;
    int selector = -1;
    std::vector<Attempt> attempts;
    size_t droppedAttempts = 0;  // sends past the limit, counted only
    int result = kNoCode;        // the exchange routine's exit code, when logged
};

// One command: a call of the caller's, as the library's dispatcher logged it.
struct Exchange {
    uint64_t firstMessage = 0;  // the numbers of its first and last log lines
    uint64_t lastMessage = 0;
    int64_t startMs = 0;        // ms since midnight of the log's first day
    int64_t endMs = 0;
    Link link = Link::Unknown;
    std::string address;        // "COM3 (115200 N,8,1)", "127.0.0.1:3001"; empty if the log did not show it
    std::string description;    // the dispatcher's line, as "PLR S 5 1 3 0"
    std::string operation;      // its first word, as "PLR"; empty without a description
    char mode = 0;              // 'S' or 'T', 0 if not shown
    int scale = -1;
    int first = -1;             // the record range, -1 where the description has none
    int last = -1;
    int extra = -1;             // the selector or value the description gives last
    int file = -1;              // from the first request (or the operation's file)
    std::vector<Request> requests;
    size_t droppedRequests = 0;
    std::vector<std::string> records;  // the records as text lines, read or written, without CR LF
    size_t droppedRecords = 0;
    bool written = false;              // the records were sent (a write), not read
    std::vector<std::string> errors;   // the library's error lines of the command, in order
    size_t droppedErrors = 0;
    int result = kNoCode;              // "Exit ExeCmd with code N"
    bool complete = false;             // its exit line was read
    int retries = 0;                   // sends beyond the first of each request
    int timeouts = 0;
    int nacks = 0;
    int badChecksums = 0;

    bool failed() const { return result != 0 && result != kNoCode; }
};

struct Limits {
    size_t maxLine = 64 * 1024;           // longer lines are cut to this
    size_t maxFrame = 4096;               // bytes kept of one frame
    size_t maxRequests = 100000;          // per exchange
    size_t maxAttempts = 64;              // per request
    size_t maxReplies = 64;               // per attempt
    size_t maxRecords = 100000;           // per exchange
    size_t maxErrors = 256;               // per exchange
    size_t maxRecordLength = 1024;        // characters kept of a record line
    size_t maxExchangeBytes = 64 << 20;   // about what one exchange may keep in all; past it, counted only
};

struct Stats {
    uint64_t lines = 0;          // every line read
    uint64_t libraryLines = 0;   // lines in the library's form
    uint64_t foreignLines = 0;   // lines that are not the library's, skipped
    uint64_t continuations = 0;  // lines that carry on a library line's text (its CR LF inside)
    uint64_t longLines = 0;      // lines cut to Limits::maxLine
    uint64_t cutLines = 0;       // a file's last line without its line end
    uint64_t exchanges = 0;
    uint64_t files = 0;
};

// One line of the library's, split into its fields (views into the line).
struct TraceLine {
    uint64_t number = 0;
    int64_t timeOfDayMs = 0;  // 0 to 86 399 999
    char kind = 0;            // the marker's letters: "IR" 'r', "IS" 's', " I" 'i', " E" 'e', "DR" 'R', "DS" 'S', " D" 'd'
    int level = 0;
    std::string_view function;  // as logged, up to 10 characters, padding blanks removed
    std::string_view text;      // behind the bar, without the indentation
};

// Whether line (without its line end) is one of the library's, and its fields.
bool SplitTraceLine(std::string_view line, TraceLine* out);
// The bytes of a Direct rendering ("[STXL] 85 00 ** [ETXL] ").
Frame DecodeDirectBytes(std::string_view text, size_t maxBytes = 4096);
// The bytes of a gateway rendering ("[STX]2S 05...[ETX]").
Frame DecodeGatewayBytes(std::string_view text, size_t maxBytes = 4096);
// A result code in words, from the library's own table.
const char* ResultText(int code);
// "HH:MM:SS,mmm" of a time in ms (days beyond the first add 24 h each).
std::string TimeText(int64_t ms);
// Parses "HH:MM", "HH:MM:SS", "HH:MM:SS,mmm" or with '.'; false if not a time.
bool ParseTimeOfDay(std::string_view text, int64_t* ms);

class Reader {
public:
    using Sink = std::function<void(const Exchange&)>;
    explicit Reader(Sink sink, Limits limits = Limits());
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Any number of bytes of the log, in order.
    void feed(const char* data, size_t size);
    // The end of one file: a last line without its line end is taken as it
    // stands. The next file (the current log after its .old) carries on.
    void endFile();
    // The end of the input: the exchange under way, if any, goes to the sink
    // as it stands (complete stays false).
    void finish();

    const Stats& stats() const;

private:
    struct State;
    State* state_;
};

// Convenience: every exchange of a whole text (tests, small logs).
std::vector<Exchange> ReadAll(std::string_view text, Stats* stats = nullptr, Limits limits = Limits());

}  // namespace tracelog

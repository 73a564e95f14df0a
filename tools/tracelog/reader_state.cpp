// SPDX-License-Identifier: MIT
// The exchange under way: its requests, sends and replies as the lines add
// them, within the limits, and its end.
#include "reader_state.h"

namespace tracelog {

// The number behind prefix, as in "Exit ExeCmd with code -1".
bool NumberAfter(std::string_view text, std::string_view prefix, int* value) {
    // On failure value is left as it was. With an empty prefix the whole text has to be a number,
    // which is how the command line's words are tested.
    if (!StartsWith(text, prefix)) return false;
    std::string_view rest = text.substr(prefix.size());
    bool negative = false;
    if (!rest.empty() && rest[0] == '-') {
        negative = true;
        rest.remove_prefix(1);
    }
    // Ten digits at most keep v far inside long long; the range test below then decides whether it
    // fits an int.
    if (rest.empty() || rest.size() > 10) return false;
    long long v = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v < -2147483647LL || v > 2147483647LL) return false;
    *value = static_cast<int>(v);
    return true;
}

// "Exit <routine> with code N" of a routine, as the gateway exchanges and the
// Ethernet exchange write it.
bool ExitCode(std::string_view text, int* value) {
    if (!StartsWith(text, "Exit ")) return false;
    const size_t at = text.find(" with code ");
    if (at == std::string_view::npos) return false;
    return NumberAfter(text.substr(at), " with code ", value);
}

// The text has to match a log entry exactly; anything else gives null, and directLine then treats
// an error line as a plain error. flush counts refusals and bad checksums by comparing these very
// words, so a change here has to be made there too.
const char* VerdictWords(std::string_view text) {
    static const struct {
        const char* log;
        const char* words;
    } kVerdicts[] = {
        {"Request NACK", "refused (NACK)"},
        {"CheckSum ERROR", "bad checksum"},
        {"Dest no Valid", "for another destination"},
        {"Origen no Valid", "from another scale"},
        {"Cmd No Valid", "answers another command"},
        {"Ordre no Valid", "answers another command"},
        {"Fichero no Valid", "answers another file"},
        {"Registro no Valid", "answers another record"},
        {"Register no Valid", "answers another record"},
        {"Num.Ingred no Valid", "answers another selector"},
        {"ECO", "echo of the request"},
    };
    for (const auto& v : kVerdicts)
        if (text == v.log) return v.words;
    return nullptr;
}

// Number of digits from at, up to n.
bool Digits(std::string_view s, size_t at, size_t n, int* value) {
    // Every one of the n places must hold a digit: with n 2, "7 " fails and value stays untouched.
    // The callers ask for six at most, which an int holds.
    if (s.size() < at + n) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// The request bytes in a Direct frame: between the bars and the end, freed
// of escapes, without the checksum.
Frame UnstuffRequest(const Frame& frame) {
    // Traced: 7C 01 02 50 7E 01 33 7D loses its leading bar, 7E 01 becomes 7D, the last 7D ends
    // the frame and 33 is dropped as the checksum, leaving 01 02 50 7D.
    Frame out;
    size_t i = 0;
    while (i < frame.size() && frame.bytes[i] == '|' && !frame.hidden[i]) ++i;
    for (; i < frame.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(frame.bytes[i]);
        if (frame.hidden[i]) {
            out.bytes.push_back(0);
            out.hidden.push_back(true);
            continue;
        }
        // Tested before the escape is undone, so an end byte that belongs to the data does not
        // stop the loop.
        if (b == 0x7D) break;
        if (b == 0x7E && i + 1 < frame.size()) b = static_cast<uint8_t>(frame.bytes[++i]) | 0x7C;
        out.bytes.push_back(static_cast<char>(b));
        out.hidden.push_back(false);
    }
    // Dropped after the escapes are undone, because an escaped checksum fills two bytes in the
    // frame but one here.
    if (!out.bytes.empty()) {
        out.bytes.pop_back();
        out.hidden.pop_back();
    }
    return out;
}

int64_t Reader::State::clock(const TraceLine& line) {
    // A step back of more than half a day is a turn past midnight; a smaller one is taken as lines
    // out of order. From 23:59:59,900 to 00:00:00,100 compares 43200100 with 86399900, adds a day
    // and returns 86400100.
    if (lastTod >= 0 && line.timeOfDayMs + kHalfDayMs < lastTod) dayOffset += kDayMs;
    lastTod = line.timeOfDayMs;
    return dayOffset + line.timeOfDayMs;
}

void Reader::State::begin(const TraceLine& line, int64_t now) {
    // The old exchange has to go out before the resets below, since flush still needs its received
    // bytes and its requests.
    if (open) flush();
    open = true;
    ex = Exchange();
    ex.firstMessage = line.number;
    ex.lastMessage = line.number;
    ex.startMs = now;
    ex.endMs = now;
    kept = 0;
    lastFrame = Frame();
    // The link and address known from the open lines carry over, as they are not logged again for
    // each command.
    ex.link = link;
    ex.address = address;
    sendPending = false;
    headerPending = false;
    received = Frame();
    gatewayRecordPending = false;
}

// Lets a line join an exchange whose command line was not seen. Call it before writing to ex or
// received, because begin replaces both.
void Reader::State::ensure(const TraceLine& line, int64_t now) {
    if (!open) begin(line, now);
}

void Reader::State::flush() {
    if (!open) return;
    // Closed before the counting, so that the last bytes are among the replies.
    closeReceived(false);
    open = false;
    int retries = 0, timeouts = 0, nacks = 0, checksums = 0;
    for (const Request& r : ex.requests) {
        // The first send is no retry: three attempts kept and two dropped make four.
        if (r.attempts.size() > 1) retries += static_cast<int>(r.attempts.size() - 1 + r.droppedAttempts);
        for (const Attempt& a : r.attempts) {
            if (a.timedOut) ++timeouts;
            for (const Reply& rep : a.replies) {
                if (rep.verdict == "refused (NACK)" || rep.verdict == "refused (NAK)") ++nacks;
                if (rep.verdict == "bad checksum") ++checksums;
            }
        }
    }
    // Added rather than assigned, because gatewayLine has already counted the PC's NAKs here.
    ex.retries += retries;
    ex.timeouts += timeouts;
    ex.nacks += nacks;
    ex.badChecksums += checksums;
    // The first request that names a file names it for the exchange.
    if (ex.file < 0)
        for (const Request& r : ex.requests)
            if (r.file >= 0) {
                ex.file = r.file;
                break;
            }
    ++stats.exchanges;
    if (sink) sink(ex);
    // With ex emptied, current gives null and a later line cannot reach the exchange already
    // delivered.
    ex = Exchange();
}

// The bytes are charged as soon as they are granted, so call it once per item and after the count
// limits. The sum is an estimate, and begin sets it back to zero.
bool Reader::State::room(size_t n) {
    if (kept + n > limits.maxExchangeBytes) return false;
    kept += n;
    return true;
}

// The result is not null: the first request is accepted whatever the limits, and past them the
// last one is wiped and handed out again.
Request* Reader::State::newRequest(int64_t now) {
    if (!ex.requests.empty() &&
        (ex.requests.size() >= limits.maxRequests || !room(sizeof(Request) + 2 * limits.maxFrame))) {
        // The last one is reused so that its replies still land somewhere.
        ++ex.droppedRequests;
        Request& r = ex.requests.back();
        r = Request();
        r.timeMs = now;
        return &r;
    }
    ex.requests.emplace_back();
    ex.requests.back().timeMs = now;
    return &ex.requests.back();
}

void Reader::State::describeDirect(Request* r) {
    const Frame& h = r->header;
    // A hidden letter reads as 0 and says nothing about the request, so its fields keep their
    // defaults.
    if (h.size() < 3 || h.hidden[2]) return;
    r->letter = h.bytes[2];
    const uint8_t letter = static_cast<uint8_t>(h.bytes[2]);
    if ((letter == 'P' || letter == 'Q') && h.size() >= 7) {
        r->file = static_cast<uint8_t>(h.bytes[3]);
        // The record number comes low byte first: 2C 01 is 0x012C, or 300.
        r->record = static_cast<uint8_t>(h.bytes[4]) | static_cast<uint8_t>(h.bytes[5]) << 8;
        r->selector = static_cast<uint8_t>(h.bytes[6]);
    }
}

void Reader::State::describeGateway(Request* r) {
    // STX, the letter, the mode, the scale, the file, first and last.
    const std::string& b = r->header.bytes;
    if (b.size() < 2 || b[0] != 0x02) return;
    // Record frames begin with their mode letter, S or T: no request.
    const char letter = b[1];
    if (letter != '2' && letter != '3' && letter != 'B' && letter != 'E') return;
    r->letter = letter;
    std::string_view s(b);
    int file = 0, first = 0, last = 0;
    // The file is two digits at offset 6, followed by two numbers of six digits. File "22" with
    // first "000150" gives file 1 and record 150. The last number is not stored, but it has to be
    // well formed for the others to count.
    if ((letter == '2' || letter == '3') && Digits(s, 6, 2, &file) && Digits(s, 8, 6, &first) &&
        Digits(s, 14, 6, &last)) {
        // The gateway names the PLU file 22.
        r->file = file == 22 ? 1 : file;
        r->record = first;
    }
}

Attempt* Reader::State::newAttempt(Request* r, const Frame& frame, int64_t now) {
    // The first attempt is taken without asking room, so a request that was sent has an attempt to
    // hang replies on. Past the limits the last attempt serves again: its replies make way and its
    // time moves on, so delays count from the latest send.
    if (!r->attempts.empty() &&
        (r->attempts.size() >= limits.maxAttempts || !room(sizeof(Attempt) + 2 * frame.size()))) {
        ++r->droppedAttempts;
        Attempt& a = r->attempts.back();
        a.replies.clear();
        a.timeMs = now;
        return &a;
    }
    r->attempts.emplace_back();
    Attempt& a = r->attempts.back();
    a.timeMs = now;
    a.frame = frame;
    return &a;
}

Attempt* Reader::State::currentAttempt() {
    Request* r = current();
    return r == nullptr || r->attempts.empty() ? nullptr : &r->attempts.back();
}

// Gives null when the attempt is full or the exchange has no room left, so callers must test the
// result before they set a verdict.
Reply* Reader::State::addReply(Frame frame, int64_t at) {
    Attempt* a = currentAttempt();
    if (a == nullptr) {
        // Bytes before any send (a stale reply): kept under a request of their own.
        Request* r = newRequest(at);
        a = newAttempt(r, Frame(), at);
    }
    if (a->replies.size() >= limits.maxReplies ||
        !room(sizeof(Reply) + 2 * frame.size() + limits.maxRecordLength))
        return nullptr;
    a->replies.emplace_back();
    Reply& rep = a->replies.back();
    rep.timeMs = at;
    // Zero for bytes that came before any send, as their attempt was made with the same time.
    rep.delayMs = at - a->timeMs;
    rep.frame = std::move(frame);
    return &rep;
}

Reply* Reader::State::lastReply() {
    Attempt* a = currentAttempt();
    return a == nullptr || a->replies.empty() ? nullptr : &a->replies.back();
}

void Reader::State::closeReceived(bool framed) {
    if (received.empty()) return;
    Reply* r = addReply(std::move(received), receivedAt);
    // This verdict also keeps the later lines from marking the reply "valid", since they fill in
    // empty verdicts alone.
    if (r != nullptr && !framed) r->verdict = "no complete frame";
    // A moved-from frame has no state to rely on; a fresh one also clears the cut flag for the
    // next bytes.
    received = Frame();
}

void Reader::State::record(std::string_view text, bool written) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    // The count is tested first, so a record refused by it does not use up room.
    if (ex.records.size() >= limits.maxRecords || !room(sizeof(std::string) + text.size())) {
        ++ex.droppedRecords;
        return;
    }
    if (text.size() > limits.maxRecordLength) text = text.substr(0, limits.maxRecordLength);
    ex.records.emplace_back(text);
    // One written record marks the whole exchange as a write.
    if (written) ex.written = true;
}

void Reader::State::error(std::string_view text) {
    if (ex.errors.size() >= limits.maxErrors || !room(sizeof(std::string) + text.size())) {
        ++ex.droppedErrors;
        return;
    }
    if (text.size() > limits.maxRecordLength) text = text.substr(0, limits.maxRecordLength);
    ex.errors.emplace_back(text);
}

// A note that finds no attempt or no room is dropped without a count; the callers pass the same
// text to error, which does count.
void Reader::State::noteOnAttempt(std::string_view text) {
    Attempt* a = currentAttempt();
    if (a != nullptr && a->notes.size() < limits.maxErrors && room(sizeof(std::string) + text.size()))
        a->notes.emplace_back(text);
}

void Reader::State::markLink(Link l) {
    // Gateway replaces Serial or Udp, but not the reverse: a command marked Gateway stays so when
    // a serial byte arrives.
    if (ex.link == Link::Unknown || (ex.link != Link::Gateway && l == Link::Gateway)) ex.link = l;
    // What the open lines said about the link stands; a guess from other lines fills it only while
    // it is unknown.
    if (link == Link::Unknown) link = l;
}

void Reader::State::directSend(const TraceLine& line, int64_t now) {
    Frame frame = DecodeDirectBytes(line.text, limits.maxFrame);
    // Bytes received so far answer the earlier send, so they are filed before newAttempt puts a
    // new one in its place.
    closeReceived(false);
    Request* r = current();
    const bool repeat = r != nullptr && !r->attempts.empty() && SameFrame(r->attempts.back().frame, frame);
    // A header still waiting takes this frame as its send, and an equal frame is a retry;
    // otherwise the request is rebuilt from the frame.
    if (r == nullptr || (!headerPending && !repeat)) {
        r = newRequest(now);
        r->header = UnstuffRequest(frame);
        describeDirect(r);
    }
    headerPending = false;
    newAttempt(r, frame, now);
    sendPending = true;
}

}  // namespace tracelog

// SPDX-License-Identifier: MIT
// The log's lines gathered into exchanges. Each line is taken by its
// function name and text as the library writes them; a line of a kind the
// reader does not know changes nothing, so a log of a newer library still
// reads.
#include <cstring>
#include <string>

#include "trace_log.h"

namespace tracelog {

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHalfDayMs = kDayMs / 2;

bool Is(std::string_view a, const char* b) { return a == b; }

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The number behind prefix, as in "Exit ExeCmd with code -1".
bool NumberAfter(std::string_view text, std::string_view prefix, int* value) {
    if (!StartsWith(text, prefix)) return false;
    std::string_view rest = text.substr(prefix.size());
    bool negative = false;
    if (!rest.empty() && rest[0] == '-') {
        negative = true;
        rest.remove_prefix(1);
    }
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
        if (b == 0x7D) break;
        if (b == 0x7E && i + 1 < frame.size()) b = static_cast<uint8_t>(frame.bytes[++i]) | 0x7C;
        out.bytes.push_back(static_cast<char>(b));
        out.hidden.push_back(false);
    }
    if (!out.bytes.empty()) {
        out.bytes.pop_back();
        out.hidden.pop_back();
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool SameFrame(const Frame& a, const Frame& b) { return a.bytes == b.bytes && a.hidden == b.hidden; }

}  // namespace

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

    int64_t clock(const TraceLine& line) {
        if (lastTod >= 0 && line.timeOfDayMs + kHalfDayMs < lastTod) dayOffset += kDayMs;
        lastTod = line.timeOfDayMs;
        return dayOffset + line.timeOfDayMs;
    }

    void begin(const TraceLine& line, int64_t now) {
        if (open) flush();
        open = true;
        ex = Exchange();
        ex.firstMessage = line.number;
        ex.lastMessage = line.number;
        ex.startMs = now;
        ex.endMs = now;
        kept = 0;
        lastFrame = Frame();
        ex.link = link;
        ex.address = address;
        sendPending = false;
        headerPending = false;
        received = Frame();
        gatewayRecordPending = false;
    }

    void ensure(const TraceLine& line, int64_t now) {
        if (!open) begin(line, now);
    }

    void flush() {
        if (!open) return;
        closeReceived(false);
        open = false;
        int retries = 0, timeouts = 0, nacks = 0, checksums = 0;
        for (const Request& r : ex.requests) {
            if (r.attempts.size() > 1) retries += static_cast<int>(r.attempts.size() - 1 + r.droppedAttempts);
            for (const Attempt& a : r.attempts) {
                if (a.timedOut) ++timeouts;
                for (const Reply& rep : a.replies) {
                    if (rep.verdict == "refused (NACK)" || rep.verdict == "refused (NAK)") ++nacks;
                    if (rep.verdict == "bad checksum") ++checksums;
                }
            }
        }
        ex.retries += retries;
        ex.timeouts += timeouts;
        ex.nacks += nacks;
        ex.badChecksums += checksums;
        if (ex.file < 0)
            for (const Request& r : ex.requests)
                if (r.file >= 0) {
                    ex.file = r.file;
                    break;
                }
        ++stats.exchanges;
        if (sink) sink(ex);
        ex = Exchange();
    }

    Request* current() { return ex.requests.empty() ? nullptr : &ex.requests.back(); }

    // Whether n more bytes may be kept in the exchange under way.
    bool room(size_t n) {
        if (kept + n > limits.maxExchangeBytes) return false;
        kept += n;
        return true;
    }

    Request* newRequest(int64_t now) {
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

    void describeDirect(Request* r) {
        const Frame& h = r->header;
        if (h.size() < 3 || h.hidden[2]) return;
        r->letter = h.bytes[2];
        const uint8_t letter = static_cast<uint8_t>(h.bytes[2]);
        if ((letter == 'P' || letter == 'Q') && h.size() >= 7) {
            r->file = static_cast<uint8_t>(h.bytes[3]);
            r->record = static_cast<uint8_t>(h.bytes[4]) | static_cast<uint8_t>(h.bytes[5]) << 8;
            r->selector = static_cast<uint8_t>(h.bytes[6]);
        }
    }

    void describeGateway(Request* r) {
        // STX, the letter, the mode, the scale, the file, first and last.
        const std::string& b = r->header.bytes;
        if (b.size() < 2 || b[0] != 0x02) return;
        // Record frames begin with their mode letter, S or T: no request.
        const char letter = b[1];
        if (letter != '2' && letter != '3' && letter != 'B' && letter != 'E') return;
        r->letter = letter;
        std::string_view s(b);
        int file = 0, first = 0, last = 0;
        if ((letter == '2' || letter == '3') && Digits(s, 6, 2, &file) && Digits(s, 8, 6, &first) &&
            Digits(s, 14, 6, &last)) {
            // The gateway names the PLU file 22.
            r->file = file == 22 ? 1 : file;
            r->record = first;
        }
    }

    Attempt* newAttempt(Request* r, const Frame& frame, int64_t now) {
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

    Attempt* currentAttempt() {
        Request* r = current();
        return r == nullptr || r->attempts.empty() ? nullptr : &r->attempts.back();
    }

    Reply* addReply(Frame frame, int64_t at) {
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
        rep.delayMs = at - a->timeMs;
        rep.frame = std::move(frame);
        return &rep;
    }

    Reply* lastReply() {
        Attempt* a = currentAttempt();
        return a == nullptr || a->replies.empty() ? nullptr : &a->replies.back();
    }

    // Serial bytes gathered so far become one reply.
    void closeReceived(bool framed) {
        if (received.empty()) return;
        Reply* r = addReply(std::move(received), receivedAt);
        if (r != nullptr && !framed) r->verdict = "no complete frame";
        received = Frame();
    }

    void record(std::string_view text, bool written) {
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
        if (ex.records.size() >= limits.maxRecords || !room(sizeof(std::string) + text.size())) {
            ++ex.droppedRecords;
            return;
        }
        if (text.size() > limits.maxRecordLength) text = text.substr(0, limits.maxRecordLength);
        ex.records.emplace_back(text);
        if (written) ex.written = true;
    }

    void error(std::string_view text) {
        if (ex.errors.size() >= limits.maxErrors || !room(sizeof(std::string) + text.size())) {
            ++ex.droppedErrors;
            return;
        }
        if (text.size() > limits.maxRecordLength) text = text.substr(0, limits.maxRecordLength);
        ex.errors.emplace_back(text);
    }

    void noteOnAttempt(std::string_view text) {
        Attempt* a = currentAttempt();
        if (a != nullptr && a->notes.size() < limits.maxErrors && room(sizeof(std::string) + text.size()))
            a->notes.emplace_back(text);
    }

    void markLink(Link l) {
        if (ex.link == Link::Unknown || (ex.link != Link::Gateway && l == Link::Gateway)) ex.link = l;
        if (link == Link::Unknown) link = l;
    }

    // A Direct frame sent (serial, UDP, or the frame that awaits no answer):
    // the first send of the request just built, or a repeat of the last one.
    void directSend(const TraceLine& line, int64_t now) {
        Frame frame = DecodeDirectBytes(line.text, limits.maxFrame);
        closeReceived(false);
        Request* r = current();
        const bool repeat = r != nullptr && !r->attempts.empty() && SameFrame(r->attempts.back().frame, frame);
        if (r == nullptr || (!headerPending && !repeat)) {
            r = newRequest(now);
            r->header = UnstuffRequest(frame);
            describeDirect(r);
        }
        headerPending = false;
        newAttempt(r, frame, now);
        sendPending = true;
    }

    void take(std::string_view line, bool longLine);
    void line(const TraceLine& l, int64_t now);
    void directLine(const TraceLine& l, int64_t now);
    void gatewayLine(const TraceLine& l, int64_t now);
};

void Reader::State::line(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    if (open) {
        ex.lastMessage = l.number;
        ex.endMs = now;
    }

    // Hot lines first: one per byte the serial collector receives.
    if (Is(f, "Read carac")) {
        if (!StartsWith(t, "Caracter Rebut ")) return;
        ensure(l, now);
        markLink(Link::Serial);
        std::string_view hex = t.substr(15);
        if (received.empty()) receivedAt = now;
        if (received.size() >= limits.maxFrame) {
            received.cut = true;
            return;
        }
        if (hex == "**") {
            received.bytes.push_back(0);
            received.hidden.push_back(true);
            return;
        }
        const int hi = hex.size() == 2 ? HexDigit(hex[0]) : -1;
        const int lo = hex.size() == 2 ? HexDigit(hex[1]) : -1;
        if (hi >= 0 && lo >= 0) {
            received.bytes.push_back(static_cast<char>(hi << 4 | lo));
            received.hidden.push_back(false);
        }
        return;
    }

    // The link.
    if (l.level == 0) {
        if (StartsWith(t, "Open Device at ")) {
            const std::string_view rest = t.substr(15);
            const size_t close = rest.find(") - ");
            address = std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
            link = rest.find(" - ScaleVand") != std::string_view::npos ? Link::Gateway : Link::Serial;
            return;
        }
        if (StartsWith(t, "Conexi") && t.find("UDP Socket") != std::string_view::npos) {
            link = Link::Udp;
            udpIp.clear();
            udpPort.clear();
            address.clear();
            return;
        }
        if (StartsWith(t, "Port Desti: ") || StartsWith(t, "Ip Desti: ")) {
            if (t[0] == 'P') udpPort = std::string(t.substr(12));
            else udpIp = std::string(t.substr(10));
            address = udpIp + (udpPort.empty() ? "" : ":" + udpPort);
            if (open && ex.link == Link::Udp) ex.address = address;
            return;
        }
        return;
    }

    // Commands.
    if (l.level >= 6) {
        if ((Is(f, "ExeCmdDire") || Is(f, "ExeCmdVand")) && l.kind == 'i') {
            begin(l, now);
            ex.description = std::string(t.substr(0, limits.maxRecordLength));
            if (f[6] == 'V') markLink(Link::Gateway);
            // NAME MODE scale first last extra
            size_t at = t.find(' ');
            ex.operation = std::string(t.substr(0, at));
            int numbers[4] = {-1, -1, -1, -1};
            int count = 0;
            while (at != std::string_view::npos && at < t.size()) {
                const size_t from = at + 1;
                at = t.find(' ', from);
                std::string_view word = t.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
                if (word.empty()) continue;
                if (ex.mode == 0 && count == 0 && (word == "S" || word == "T")) {
                    ex.mode = word[0];
                    continue;
                }
                int v = 0;
                if (count < 4 && NumberAfter(word, "", &v)) numbers[count++] = v;
            }
            ex.scale = numbers[0];
            if (count >= 3) {
                ex.first = numbers[1];
                ex.last = numbers[2];
                if (count >= 4) ex.extra = numbers[3];
            } else if (count == 2) {
                ex.extra = numbers[1];
            }
            return;
        }
        if (Is(f, "ExeCmd")) {
            int code = 0;
            if (NumberAfter(t, "Exit ExeCmd with code ", &code)) {
                ensure(l, now);
                ex.result = code;
                ex.complete = true;
                ex.lastMessage = l.number;
                ex.endMs = now;
                flush();
                return;
            }
            if (l.kind == 'e') {
                ensure(l, now);
                error(t);
            }
            return;
        }
        if (t == "Execute IFack" || t == "Execute SetLin") {
            begin(l, now);
            ex.description = std::string(t.substr(8));
            ex.operation = t == "Execute IFack" ? "IFACK" : "SETLIN";
            markLink(Link::Gateway);
            return;
        }
        return;
    }

    if (Is(f, "settimeout")) return;

    if (Is(f, "EscribirCa") || Is(f, "LeerCarsPu") || Is(f, "wrimodr") || Is(f, "wrimodw") || Is(f, "wrinomod") ||
        Is(f, "ExeIFack") || Is(f, "ExeIfack") || Is(f, "SetLin") || Is(f, "EnviaAnali") ||
        (l.level == 5 && (StartsWith(f, "ExeReadVan") || StartsWith(f, "ExeWriteVa") || StartsWith(f, "ExeBVand") ||
                          StartsWith(f, "ExeLVand") || StartsWith(f, "ExeLabelVa")))) {
        gatewayLine(l, now);
        return;
    }
    directLine(l, now);
}

void Reader::State::directLine(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    const bool frameText = StartsWith(t, "[STXL]");

    // The flow's request bytes, before the frame.
    if (l.level == 5 && l.kind == 'r' && StartsWith(f, "Exe") && !StartsWith(t, "Exit ")) {
        Frame header = DecodeDirectBytes(t, limits.maxFrame);
        if (header.size() < 3) return;
        ensure(l, now);
        closeReceived(false);
        Request* r = newRequest(now);
        r->header = std::move(header);
        describeDirect(r);
        headerPending = true;
        return;
    }
    if (Is(f, "DoCmd") && frameText) {
        ensure(l, now);
        closeReceived(false);
        Frame frame = DecodeDirectBytes(t, limits.maxFrame);
        lastFrame = frame;
        if (!headerPending) {
            Request* r = newRequest(now);
            r->header = UnstuffRequest(frame);
            describeDirect(r);
            headerPending = true;
        }
        return;
    }
    // Sends: serial, UDP, and the frame that awaits no answer.
    if ((Is(f, "wridir") && l.kind == 'e' && frameText) || (Is(f, "SendToSock") && frameText) ||
        (Is(f, "ExeBDirect") && l.level == 4 && frameText)) {
        ensure(l, now);
        if (f[0] == 'S') markLink(Link::Udp);
        else if (f[0] == 'w') markLink(Link::Serial);
        directSend(l, now);
        return;
    }
    if (t == "Transfer Complete" || t == "Transfer Incomplete") {
        if (!open) return;
        if (!sendPending) {
            // The frame lines were filtered out: the send shows only here.
            Request* r = current();
            if (r == nullptr) r = newRequest(now);
            newAttempt(r, lastFrame, now);
            headerPending = false;
        }
        sendPending = false;
        if (t[9] == 'I') {
            noteOnAttempt(t);
            error(t);
        }
        if (Is(f, "wridirethe")) markLink(Link::Udp);
        return;
    }
    if (Is(f, "ReceiveSoc") && frameText) {
        ensure(l, now);
        markLink(Link::Udp);
        addReply(DecodeDirectBytes(t, limits.maxFrame), now);
        return;
    }
    if (StartsWith(f, "VerifyDire")) {
        if (!open) return;
        int quants = 0;
        if (NumberAfter(t, "Valor de quants ", &quants)) {
            closeReceived(true);
            return;
        }
        if (t == "Entrem") return;
        if (const char* words = VerdictWords(t)) {
            if (received.size() > 0) closeReceived(true);
            if (Reply* r = lastReply()) r->verdict = words;
            if (l.kind == 'e') error(t);
            return;
        }
        if (l.kind == 'e') error(t);
        return;
    }
    if (Is(f, "Num Timeou")) {
        if (!open) return;
        closeReceived(false);
        if (Attempt* a = currentAttempt()) a->timedOut = true;
        return;
    }
    if (t == "Time Out" && (Is(f, "wridir") || Is(f, "Wridirethe"))) {
        if (!open) return;
        closeReceived(false);
        if (Attempt* a = currentAttempt()) a->timedOut = true;
        return;
    }
    int code = 0;
    if (Is(f, "Wridirethe") && ExitCode(t, &code)) {
        if (Request* r = open ? current() : nullptr) {
            r->result = code;
            if (code == 0)
                if (Reply* rep = lastReply())
                    if (rep->verdict.empty()) rep->verdict = "valid";
        }
        return;
    }
    if (Is(f, "DoCmd") && t == "Exit Operate") {
        if (!open) return;
        closeReceived(false);
        // A reply that no check found wrong is the one the flow took.
        if (Reply* rep = lastReply())
            if (rep->verdict.empty()) rep->verdict = "valid";
        return;
    }
    if (Is(f, "ExeBDirect") && ExitCode(t, &code)) {
        if (Request* r = open ? current() : nullptr) r->result = code;
        return;
    }
    if (Is(f, "TraduccioB") && l.level == 4) {
        ensure(l, now);
        record(t, false);
        return;
    }
    if (Is(f, "ExeWriteDi") && l.level == 4 && l.kind == 'r') {
        ensure(l, now);
        record(t, true);
        return;
    }
    if (l.kind == 'e' && open && !frameText) error(t);
}

void Reader::State::gatewayLine(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    ensure(l, now);
    markLink(Link::Gateway);
    if (Is(f, "EnviaAnali") && ex.description.empty() && ex.operation.empty()) {
        // The line analysis runs without a command line of its own.
        ex.operation = "ANALIN";
        ex.description = "line analysis";
    }
    if (l.level == 5 && l.kind == 'r') {
        if (!StartsWith(t, "[STX]")) return;
        Request* r = newRequest(now);
        r->header = DecodeGatewayBytes(t, limits.maxFrame);
        describeGateway(r);
        headerPending = true;
        return;
    }
    if (Is(f, "EscribirCa")) {
        Frame frame = DecodeGatewayBytes(t, limits.maxFrame);
        const bool ack = frame.size() == 1 && frame.bytes[0] == 0x06;
        const bool nak = frame.size() == 1 && frame.bytes[0] == 0x15;
        if (nak)
            // The PC asks for the last frame again.
            if (Reply* rep = lastReply()) rep->verdict = "bad check digits";
        if (gatewayRecordPending) {
            if (ack) record(gatewayRecord, false);
            gatewayRecordPending = false;
        }
        Request* r = current();
        const bool repeat = r != nullptr && !r->attempts.empty() && frame.size() > 1 &&
                            SameFrame(r->attempts.back().frame, frame);
        if (r == nullptr || (!headerPending && !repeat)) {
            r = newRequest(now);
            r->header = frame;
            describeGateway(r);
        }
        headerPending = false;
        if (nak) ++ex.retries;
        // A record frame of a write carries its line between STX and CR LF.
        const std::string& b = frame.bytes;
        if (!repeat && b.size() > 4 && b[0] == 0x02 && b[1] != 0x04) {
            const size_t cr = b.find("\r\n");
            if (cr != std::string::npos) record(std::string_view(b).substr(1, cr - 1), true);
        }
        newAttempt(r, frame, now);
        sendPending = true;
        return;
    }
    if (Is(f, "LeerCarsPu")) {
        Frame frame = DecodeGatewayBytes(t, limits.maxFrame);
        const std::string& b = frame.bytes;
        const char* what = nullptr;
        if (b.size() == 1 && b[0] == 0x06) what = "acknowledged (ACK)";
        else if (b.size() == 1 && b[0] == 0x15) what = "refused (NAK)";
        else if (b.find("\x02\x04") != std::string::npos) what = "end of the records";
        Reply* rep = addReply(std::move(frame), now);
        if (rep != nullptr && what != nullptr) rep->verdict = what;
        return;
    }
    if (t == "Transfer Complete" || t == "Transfer Incomplete") {
        if (!sendPending) {
            Request* r = current();
            if (r == nullptr) r = newRequest(now);
            newAttempt(r, r->header, now);
        }
        sendPending = false;
        if (t[9] == 'I') {
            noteOnAttempt(t);
            error(t);
        }
        return;
    }
    if (t == "Time Out") {
        if (Attempt* a = currentAttempt()) a->timedOut = true;
        return;
    }
    if (StartsWith(t, "buffer rebut ")) {
        std::string_view line = t.substr(13);
        if (Reply* rep = lastReply()) {
            rep->record = std::string(line.substr(0, limits.maxRecordLength));
            if (rep->verdict.empty()) rep->verdict = "valid";
        }
        // The end frame carries EOT alone.
        if (!line.empty() && line[0] != 0x04) {
            gatewayRecord = std::string(line.substr(0, limits.maxRecordLength));
            gatewayRecordPending = true;
        }
        return;
    }
    int code = 0;
    if (ExitCode(t, &code)) {
        if (Request* r = current()) r->result = code;
        if (code == 0)
            if (Reply* rep = lastReply())
                if (rep->verdict.empty()) rep->verdict = "valid";
        // The line control runs without a command around it.
        if (ex.operation == "IFACK" || ex.operation == "SETLIN" || ex.operation == "ANALIN" || ex.description.empty()) {
            if (Is(f, "ExeIFack") || Is(f, "SetLin") || Is(f, "EnviaAnali")) {
                ex.result = code;
                ex.complete = true;
                flush();
            }
        }
        return;
    }
    if (l.kind == 'e') {
        if (t == "Frame refused: sent again") {
            if (Reply* rep = lastReply()) rep->verdict = "refused (NAK)";
        }
        noteOnAttempt(t);
        error(t);
    }
}

void Reader::State::take(std::string_view line, bool longLine) {
    State& s = *this;
    ++s.stats.lines;
    if (longLine) ++s.stats.longLines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    TraceLine l;
    if (SplitTraceLine(line, &l)) {
        ++s.stats.libraryLines;
        s.lastWasLibrary = true;
        s.lastBreaks = StartsWith(l.text, "buffer rebut ");
        s.line(l, s.clock(l));
        return;
    }
    // The library's own texts may hold a line break: a write line keeps its
    // CR LF, a system message ends in one, a gateway record carries its
    // check digits behind its CR LF.
    if (s.lastWasLibrary && (line.empty() || s.lastBreaks)) {
        ++s.stats.continuations;
        s.lastBreaks = false;
        return;
    }
    ++s.stats.foreignLines;
    s.lastWasLibrary = false;
}

Reader::Reader(Sink sink, Limits limits) : state_(new State(std::move(sink), limits)) {}

Reader::~Reader() { delete state_; }

const Stats& Reader::stats() const { return state_->stats; }

void Reader::feed(const char* data, size_t size) {
    State& s = *state_;
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl != nullptr ? nl : end;
        if (!s.partial.empty() || s.partialLong || nl == nullptr) {
            // Joined with what came before, within the line limit.
            const size_t room = s.limits.maxLine > s.partial.size() ? s.limits.maxLine - s.partial.size() : 0;
            const size_t take = static_cast<size_t>(stop - p);
            if (take > room) s.partialLong = true;
            s.partial.append(p, take < room ? take : room);
            if (nl == nullptr) return;
            std::string joined;
            joined.swap(s.partial);
            const bool longLine = s.partialLong;
            s.partialLong = false;
            s.take(joined, longLine);
        } else {
            size_t n = static_cast<size_t>(stop - p);
            const bool longLine = n > s.limits.maxLine;
            if (longLine) n = s.limits.maxLine;
            s.take(std::string_view(p, n), longLine);
        }
        p = nl + 1;
    }
}

void Reader::endFile() {
    State& s = *state_;
    ++s.stats.files;
    if (!s.partial.empty() || s.partialLong) {
        std::string joined;
        joined.swap(s.partial);
        const bool longLine = s.partialLong;
        s.partialLong = false;
        ++s.stats.cutLines;
        s.take(joined, longLine);
    }
    s.lastWasLibrary = false;
}

void Reader::finish() {
    State& s = *state_;
    if (!s.partial.empty() || s.partialLong) endFile();
    s.flush();
}

std::vector<Exchange> ReadAll(std::string_view text, Stats* stats, Limits limits) {
    std::vector<Exchange> out;
    Reader reader([&](const Exchange& e) { out.push_back(e); }, limits);
    reader.feed(text.data(), text.size());
    reader.endFile();
    reader.finish();
    if (stats != nullptr) *stats = reader.stats();
    return out;
}

}  // namespace tracelog

// SPDX-License-Identifier: MIT
// The lines of the gateway box's exchanges: the frames the PC writes and the
// bytes it reads, the records they carry, the box's refusals and time-outs.
#include "reader_state.h"

namespace tracelog {

// Builds the gateway part of an exchange, opening one if none is under way. A level 5 line gives
// the request, EscribirCa the frames written, LeerCarsPu the frames read, and "buffer rebut" the
// record a reply carried. That record is held in gatewayRecord until the PC's next frame: an ACK
// moves it into the exchange, any other frame drops it. An exit code settles the request and, for
// line control, ends the whole exchange.
void Reader::State::gatewayLine(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    ensure(l, now);
    markLink(Link::Gateway);
    // The exit branch below looks for this operation name when it decides whether to flush.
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
        // DecodeGatewayBytes turns "[ACK]" into the single byte 0x06; it has no name for 0x15,
        // which comes through as the raw character.
        const bool ack = frame.size() == 1 && frame.bytes[0] == 0x06;
        const bool nak = frame.size() == 1 && frame.bytes[0] == 0x15;
        if (nak)
            // The PC asks for the last frame again.
            if (Reply* rep = lastReply()) rep->verdict = "bad check digits";
        if (gatewayRecordPending) {
            // Waiting for the ACK keeps a record that is refused and sent again from being listed
            // twice.
            if (ack) record(gatewayRecord, false);
            gatewayRecordPending = false;
        }
        // The same frame as the last send is a further attempt at that request. Frames of one byte
        // are excepted, so two ACKs in a row become two requests and not a retry.
        Request* r = current();
        const bool repeat = r != nullptr && !r->attempts.empty() && frame.size() > 1 &&
                            SameFrame(r->attempts.back().frame, frame);
        if (r == nullptr || (!headerPending && !repeat)) {
            r = newRequest(now);
            r->header = frame;
            describeGateway(r);
        }
        headerPending = false;
        // The NAK sits in a request of its own with one attempt, where flush would not see it as a
        // retry, so it is counted here.
        if (nak) ++ex.retries;
        // A record frame of a write carries its line between STX and CR LF.
        const std::string& b = frame.bytes;
        // STX, "S12", CR, LF gives the record "S12". A repeat is skipped, since its record was
        // taken at the first send.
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
        // what is settled before this call because b refers to the frame that is moved away here.
        Reply* rep = addReply(std::move(frame), now);
        if (rep != nullptr && what != nullptr) rep->verdict = what;
        return;
    }
    if (t == "Transfer Complete" || t == "Transfer Incomplete") {
        if (!sendPending) {
            Request* r = current();
            if (r == nullptr) r = newRequest(now);
            // No frame line was seen, so the request's own bytes stand in for the frame sent.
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
            // Other gateway commands stay open until their "Exit ExeCmd" line.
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

}  // namespace tracelog

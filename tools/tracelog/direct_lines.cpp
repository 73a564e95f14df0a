// SPDX-License-Identifier: MIT
// The lines of the Direct exchanges: the flow's request bytes, the frames
// sent over the serial line or UDP, the bytes and datagrams received, the
// checks' verdicts, time-outs and the records read or written.
#include "reader_state.h"

namespace tracelog {

// Builds the Direct part of an exchange from lines of level 5 and below. A request normally
// arrives in steps: its bytes, the frame DoCmd built, the send, then the bytes or datagram
// received and the verdict on them. headerPending ties the first steps to one request and
// sendPending ties a send to its transfer line, so a step that is absent from the log can be
// filled in from the next. Serial bytes wait in received, and the branches close them before they
// start a request or judge a reply.
void Reader::State::directLine(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    const bool frameText = StartsWith(t, "[STXL]");

    // The flow's request bytes, before the frame.
    if (l.level == 5 && l.kind == 'r' && StartsWith(f, "Exe") && !StartsWith(t, "Exit ")) {
        Frame header = DecodeDirectBytes(t, limits.maxFrame);
        // describeDirect reads the letter from the third byte, so anything shorter is no request.
        if (header.size() < 3) return;
        ensure(l, now);
        // Bytes still waiting answer the previous request; closed after newRequest they would land
        // under the new one.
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
        // Without the request line, the header is recovered from the frame itself.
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
        // With sendPending set, directSend has already made the attempt and this line merely
        // confirms it.
        if (!sendPending) {
            // The frame lines were filtered out: the send shows only here.
            Request* r = current();
            if (r == nullptr) r = newRequest(now);
            newAttempt(r, lastFrame, now);
            headerPending = false;
        }
        sendPending = false;
        // The tenth character tells "Incomplete" from "Complete".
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
        // The number itself is not used; the line's presence shows that a whole frame came in.
        if (NumberAfter(t, "Valor de quants ", &quants)) {
            closeReceived(true);
            return;
        }
        if (t == "Entrem") return;
        if (const char* words = VerdictWords(t)) {
            // The verdict must land on the reply these bytes form, so they are closed first. A
            // datagram is a reply already and leaves received empty.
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
        // A flag rather than a count: this line and "Time Out" for the same attempt add one
        // time-out in flush.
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
    // Level 5 lines of this kind were taken above as request bytes, so what arrives here is the
    // record's text.
    if (Is(f, "ExeWriteDi") && l.level == 4 && l.kind == 'r') {
        ensure(l, now);
        record(t, true);
        return;
    }
    if (l.kind == 'e' && open && !frameText) error(t);
}

}  // namespace tracelog

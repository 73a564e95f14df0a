// SPDX-License-Identifier: MIT
#include "direct/serial_exchange.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/direct_exchange.h"
#include "direct/reply_collector.h"
#include "direct/trace_render.h"
#include "link/clock.h"
#include "link/serial_link.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace {

constexpr size_t kFrameRenderRoom = RenderBytesRoom(kTxBufferSize);

// The limits on the verdicts of one exchange are fixed, not settings.
const VerdictRule kSerialVerdicts[] = {
    {Verdict::Echo, VerdictRule::kListen, nullptr, 0, 0},
    {Verdict::OtherDestination, VerdictRule::kListen, nullptr, 0, 0},
    {Verdict::OtherRequest, VerdictRule::kRepeat, &CommandContext::nBadReplies, 2, VANDDLL_E_OTHER_REQUEST},
    {Verdict::BadChecksum, VerdictRule::kRepeat, &CommandContext::nBadChecksums, 3, VANDDLL_E_CHECKSUM},
    {Verdict::Nack, VerdictRule::kRepeat, &CommandContext::nNacks, 3, VANDDLL_E_NACK},
    {Verdict::Valid, VerdictRule::kAccept, nullptr, 0, VANDDLL_OK},
};
// In practice replies from another scale.
const VerdictRule kOtherSerialVerdict = {Verdict::OtherOrigin, VerdictRule::kRepeat, nullptr, 5,
                                         VANDDLL_E_OTHER_SCALE};

// Bytes already taken from the driver and not yet collected. The waiting
// bytes come in one read, straight into this buffer, instead of a status
// query and a read per character; the collector still sees them one at a
// time, in order.
class ReadAhead {
public:
    bool next(SerialLink& port, uint8_t* c) {
        if (pos_ == len_) {
            const int n = port.read(buf_, static_cast<int>(sizeof buf_));
            if (n < 1) return false;
            pos_ = 0;
            len_ = n;
        }
        *c = buf_[pos_++];
        return true;
    }
    // A purge discards what the driver held, and so what was taken ahead.
    void clear() { pos_ = len_ = 0; }

private:
    uint8_t buf_[256];
    int pos_ = 0;
    int len_ = 0;
};

void TraceVerify(const char* text) { TraceLine(TraceLevel::Io, TraceKind::Error, "VerifyDirectPacket", text); }

}  // namespace

Verdict VerifyDirectPacket(CommandContext& cx) {
    plat::LockGuard guard(cx.rxLock.lock);
    char text[64];
    snprintf(text, sizeof text, "Valor de quants %d", cx.quants);
    TraceLine(TraceLevel::Io, TraceKind::InfoReceive, "VerifyDirectPacket", text);

    // quants + 1 bytes make the frame; the collector never gives more than
    // the buffers hold, and nothing else is trusted to.
    int q = cx.quants;
    if (q < 0) q = 0;
    if (q > kRxBufferSize - 2) q = kRxBufferSize - 2;
    uint8_t* u = cx.bufResp;
    // A shorter reply must not be read with the tail of an earlier one.
    memset(u, 0, sizeof cx.bufResp);
    memcpy(u, cx.bufRx, static_cast<size_t>(q) + 1);

    if (q <= kTxBufferSize && memcmp(u, cx.bufTx, static_cast<size_t>(q)) == 0) {
        TraceLine(TraceLevel::Io, TraceKind::InfoReceive, "VerifyDirectPacket", "ECO");
        return Verdict::Echo;
    }
    const int n = UnstuffReply(u, q + 1);
    cx.quants = n;

    if (u[4] == 0x15 && u[5] == 0xEE) {
        TraceVerify("Request NACK");
        return Verdict::Nack;
    }
    const int cmd = cx.cCmd;
    const bool special = cmd == 'J';
    if (u[2] != 0 && !special) {
        TraceVerify("Dest no Valid");
        return Verdict::OtherDestination;
    }
    if (cx.cMode == 'T' && static_cast<int32_t>(u[3]) != cx.nScale) {
        TraceVerify("Origen no Valid");
        return Verdict::OtherOrigin;
    }
    if (special) {
        if (!IsReplyCode(u[4], SpecialCode(cx))) {
            TraceVerify("Cmd No Valid");
            return Verdict::OtherRequest;
        }
    } else {
        if (cmd != 'W' && cmd != 'X') {
            if (!IsReplyCode(u[4], static_cast<uint8_t>(cmd))) {
                TraceVerify("Cmd No Valid");
                return Verdict::OtherRequest;
            }
            if ((cmd == 'P' && u[4] != 'p') || (cmd == 'Q' && u[4] != 'q')) {
                TraceVerify("Ordre no Valid");
                return Verdict::OtherRequest;
            }
        }
        if (static_cast<int32_t>(u[5]) != cx.nFile) {
            TraceVerify("Fichero no Valid");
            return Verdict::OtherRequest;
        }
        if (u[6] != cx.g_RecLo || u[7] != cx.g_RecHi) {
            TraceVerify("Registro no Valid");
            return Verdict::OtherRequest;
        }
    }
    if (!ReplyChecksumOk(u, n)) {
        TraceVerify("CheckSum ERROR");
        return Verdict::BadChecksum;
    }
    return Verdict::Valid;
}

int32_t wridir(CommandContext& cx, SerialLink& port, Clock& clock, const uint8_t* frame, int length) {
    cx.nTimeouts = 0;
    cx.nBadChecksums = 0;
    cx.nNacks = 0;
    cx.nBadReplies = 0;
    cx.quants = 0;
    cx.nRxIn = 0;
    cx.nRxOut = 0;
    uint32_t otherVerdicts = 0;
    uint64_t lastActivity = clock.nowMs();

    if (!port.purge()) return VANDDLL_E_PURGE;
    // The first write follows this purge at once; a second one would find
    // nothing to drop.
    bool purged = true;

    const uint64_t silenceMs = SilenceMs(*cx.params);
    const int64_t retries = cx.params->retries;
    // Any byte restarts the time-out, so a line that never falls silent
    // (noise, frames for others) would hold the exchange for ever: it ends
    // once the time of every allowed time-out has passed, plus one more.
    const uint64_t giveUpAt = lastActivity + ExchangeBoundMs(*cx.params, retries + 1);
    SecretTracker secrets(IsPasswordCommand(cx));
    ReplyCollector collector(cx.bufRx);
    ReadAhead ahead;
    char render[kFrameRenderRoom];
    char text[96];
    bool sent = false;
    bool justSent = false;
    int lastChar = -1;

    for (;;) {
        if (!sent) {
            ahead.clear();
            if (!purged && !port.purge()) return VANDDLL_E_PURGE;
            purged = false;
            memset(cx.bufRx, 0, sizeof cx.bufRx);
            const bool written = port.write(frame, length);
            if (TraceWants(TraceKind::Error)) {
                RenderFrameForTrace(cx, frame, length, render, sizeof render);
                TraceLine(TraceLevel::Exchange, TraceKind::Error, "wridir", render);
            }
            if (written) {
                TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "wridir", "Transfer Complete");
                sent = true;
                justSent = true;
                lastActivity = clock.nowMs();
            } else {
                TraceLine(TraceLevel::Exchange, TraceKind::Error, "wridir", "Transfer Incomplete");
            }
        }

        if (collector.complete()) {
            lastActivity = clock.nowMs();
            cx.quants = collector.count();
            const Verdict verdict = VerifyDirectPacket(cx);
            collector.reset();
            if (verdict == Verdict::OtherOrigin) {
                snprintf(text, sizeof text, "Valor nRes: %d", static_cast<int>(verdict));
                TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", text);
            }
            const VerdictOutcome outcome =
                ApplyVerdict(kSerialVerdicts, sizeof kSerialVerdicts / sizeof kSerialVerdicts[0],
                             kOtherSerialVerdict, verdict, cx, &otherVerdicts);
            if (outcome.done) return outcome.result;
            if (outcome.repeat) sent = false;
            continue;
        }

        if (clock.nowMs() >= giveUpAt) {
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", "Time Out");
            return VANDDLL_E_TIMEOUT;
        }
        // Right after a write nothing can have come back yet: wait first.
        uint8_t c = 0;
        const bool got = !justSent && ahead.next(port, &c);
        justSent = false;
        if (got) {
            lastChar = c;
            lastActivity = clock.nowMs();
            const bool secret = secrets.next(collector.feed(c), c);
            if (TraceWants(TraceKind::InfoSend)) {
                if (secret) {
                    snprintf(text, sizeof text, "Caracter Rebut %s", "**");
                } else {
                    snprintf(text, sizeof text, "Caracter Rebut %2.2x", c);
                }
                TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Read caracter", text);
            }
            continue;
        }
        lastChar = -1;
        if (port.hungUp()) {
            TraceLine(TraceLevel::Exchange, TraceKind::Error, "wridir", "Device gone");
            return VANDDLL_E_LINK_LOST;
        }

        const uint64_t now = clock.nowMs();
        if (now >= giveUpAt) {
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", "Time Out");
            return VANDDLL_E_TIMEOUT;
        }
        const uint64_t dueAt = lastActivity + silenceMs;
        if (now >= dueAt) {
            lastActivity = now;
            snprintf(text, sizeof text, "Num. Timeouts:%d Estat: %d Char: %x %d %c Ncars: %d",
                     static_cast<int>(cx.nTimeouts), static_cast<int>(collector.state()),
                     static_cast<unsigned>(lastChar), lastChar, lastChar, collector.count());
            TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Num Timeouts", text);
            ++cx.nTimeouts;
            if (static_cast<int64_t>(cx.nTimeouts) > retries) {
                TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", "Time Out");
                return VANDDLL_E_TIMEOUT;
            }
            collector.reset();
            sent = false;
            continue;
        }

        // Nothing arrived: sleep on the port until a byte comes or the
        // time-out is due.
        const uint64_t remaining = dueAt - now;
        unsigned waitMs = remaining > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<unsigned>(remaining);
        if (!sent && waitMs > kWriteRetryMs) waitMs = kWriteRetryMs;
        port.waitReadable(waitMs);
    }
}

int32_t SerialExchange::Exchange(CommandContext& cx, const uint8_t* frame, int length) {
    return wridir(cx, *port_, *clock_, frame, length);
}

bool SerialExchange::SendWithoutAnswer(CommandContext&, const uint8_t* frame, int length) {
    return port_->write(frame, length);
}

bool SerialExchange::Purge(CommandContext&) { return port_->purge(); }

#include "direct/serial_exchange.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/trace_render.h"
#include "link/clock.h"
#include "link/serial_link.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace {

// Rendering room for the longest request frame the context can hold.
constexpr size_t kFrameRenderRoom = RenderBytesRoom(kTxBufferSize);

enum CollectorState { kIdle = 0, kOneBar = 1, kBars = 2, kBody = 3, kComplete = 4 };

// Limits on the verdicts of one exchange; they are fixed, not settings.
constexpr uint32_t kMaxBadReplies = 2;
constexpr uint32_t kMaxBadChecksums = 3;
constexpr uint32_t kMaxNacks = 3;
constexpr int kMaxOtherVerdicts = 5;

int WaitingBytes(SerialLink& port) {
    uint32_t errors = 0;
    int n = port.waiting(&errors);
    return n < 0 ? 0 : n;
}

// Bytes already taken from the driver and not yet collected. Taking what is
// waiting in one read instead of one read per byte keeps a fast line from
// costing two system calls per character; the collector still sees them one
// at a time, in order.
class ReadAhead {
public:
    bool next(SerialLink& port, uint8_t* c) {
        if (pos_ == len_) {
            int waiting = WaitingBytes(port);
            if (waiting < 1) return false;
            int n = port.read(buf_, waiting < static_cast<int>(sizeof buf_) ? waiting : static_cast<int>(sizeof buf_));
            if (n < 1) return false;
            pos_ = 0;
            len_ = n;
        }
        *c = buf_[pos_++];
        return true;
    }
    bool pending(SerialLink& port) { return pos_ < len_ || WaitingBytes(port) > 0; }
    // A purge discards what the driver held, and so what was taken ahead.
    void clear() { pos_ = len_ = 0; }

private:
    uint8_t buf_[256];
    int pos_ = 0;
    int len_ = 0;
};

void TraceVerify(const char* text) { TraceLine(TraceLevel::Io, TraceKind::Error, "VerifyDirectPacket", text); }

}  // namespace

int VerifyDirectPacket(CommandContext& cx) {
    plat::LockGuard guard(rxLock());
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
        return 1;
    }
    if (u[4] == 0x15 && u[5] == 0xEE) {
        TraceVerify("Request NACK");
        return 5;
    }
    const int cmd = cx.cCmd;
    if (u[2] != 0 && cmd != 'J') {
        TraceVerify("Dest no Valid");
        return 2;
    }
    if (cx.cMode == 'T' && static_cast<int32_t>(u[3]) != cx.nScale && cmd != 'J') {
        TraceVerify("Origen no Valid");
        return 8;
    }
    if (cmd != 'J' && cmd != 'W' && cmd != 'X') {
        if (u[4] != static_cast<uint8_t>(cmd | 0x20) && u[4] != static_cast<uint8_t>(cmd | 0x80)) {
            TraceVerify("Cmd No Valid");
            return 3;
        }
        if ((cmd == 'P' && u[4] != 'p') || (cmd == 'Q' && u[4] != 'q')) {
            TraceVerify("Ordre no Valid");
            return 3;
        }
    }
    if (static_cast<int32_t>(u[5]) != cx.nFile && cmd != 'J') {
        TraceVerify("Fichero no Valid");
        return 3;
    }
    bool recordOk;
    if (u[6] != kEscape) {
        recordOk = u[6] == g_RecLo && u[7] == g_RecHi;
    } else {
        recordOk = static_cast<uint32_t>(u[7] | 0x7C) == g_RecLo;
    }
    if (!recordOk && cmd != 'J') {
        TraceVerify("Registro no Valid");
        return 3;
    }

    const int n = UnstuffReply(u, q + 1);
    cx.quants = n;
    if (!ReplyChecksumOk(u, n)) {
        TraceVerify("CheckSum ERROR");
        return 4;
    }
    return 6;
}

int32_t wridir(CommandContext& cx, DirectLinks& links, const uint8_t* frame, int length) {
    SerialLink& port = *links.serial;
    Clock& clock = *links.clock;

    cx.nTimeouts = 0;
    cx.nBadChecksums = 0;
    cx.nNacks = 0;
    cx.nBadReplies = 0;
    cx.quants = 0;
    cx.nRxIn = 0;
    cx.nRxOut = 0;
    int otherVerdicts = 0;
    uint64_t lastActivity = clock.nowMs();

    if (!port.purge()) return 9;

    const int64_t limitSeconds = LinkSettings.timeoutMs / 1000;
    const int64_t retries = LinkSettings.retries;
    SecretTracker secrets(IsPasswordCommand(cx));
    char render[kFrameRenderRoom];
    char text[96];

    ReadAhead ahead;
    bool sent = false;
    int state = kIdle;
    int count = 0;
    int lastChar = -1;

    for (;;) {
        if (!sent) {
            ahead.clear();
            if (!port.purge()) return 9;
            memset(cx.bufRx, 0, sizeof cx.bufRx);
            const bool written = port.write(frame, length);
            if (TraceWants(TraceKind::Error)) {
                RenderFrameForTrace(cx, frame, length, render, sizeof render);
                TraceLine(TraceLevel::Exchange, TraceKind::Error, "wridir", render);
            }
            if (written) {
                TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "wridir", "Transfer Complete");
                sent = true;
                lastActivity = clock.nowMs();
            } else {
                TraceLine(TraceLevel::Exchange, TraceKind::Error, "wridir", "Transfer Incomplete");
            }
        }

        bool got = false;
        uint8_t c = 0;
        if (state != kComplete) {
            got = ahead.next(port, &c);
            lastChar = got ? c : -1;
            if (got) {
                // Decide before the collector moves on which place the
                // character takes in the frame.
                bool secret;
                if (state == kIdle) {
                    secret = c == kFrameStart ? false : secrets.outside();
                } else if (state == kOneBar) {
                    if (c == kFrameStart) {
                        secrets.startFrame();
                        secret = false;
                    } else {
                        secret = secrets.outside();
                    }
                } else if (state == kBars && c == kFrameStart) {
                    secret = false;
                } else if (count > kMaxCollected - 1) {
                    secret = secrets.outside();
                } else {
                    secret = secrets.body(c);
                }
                if (TraceWants(TraceKind::InfoSend)) {
                    if (secret) {
                        snprintf(text, sizeof text, "Caracter Rebut %s", "**");
                    } else {
                        snprintf(text, sizeof text, "Caracter Rebut %2.2x", c);
                    }
                    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Read caracter", text);
                }
            }
        }

        if (got || state == kComplete) {
            lastActivity = clock.nowMs();
            switch (state) {
                case kIdle:
                    if (c == kFrameStart) {
                        count = 0;
                        cx.bufRx[0] = c;
                        state = kOneBar;
                    }
                    break;
                case kOneBar:
                    if (c == kFrameStart) {
                        cx.bufRx[++count] = c;
                        state = kBars;
                    } else {
                        state = kIdle;
                    }
                    break;
                case kBars:
                    if (c == kFrameStart) break;
                    state = kBody;
                    [[fallthrough]];
                case kBody:
                    if (count > kMaxCollected - 1) {
                        // Longer than any reply: dropped, never verified.
                        state = kIdle;
                        break;
                    }
                    cx.bufRx[++count] = c;
                    if (c == kFrameEnd) {
                        cx.quants = count;
                        state = kComplete;
                    }
                    break;
                case kComplete: {
                    cx.bufRx[cx.quants + 1] = 0;
                    const int verdict = VerifyDirectPacket(cx);
                    state = kIdle;
                    switch (verdict) {
                        case 1:
                        case 2:
                            break;
                        case 3:
                            if (++cx.nBadReplies >= kMaxBadReplies) return 18;
                            sent = false;
                            break;
                        case 4:
                            if (++cx.nBadChecksums >= kMaxBadChecksums) return 6;
                            sent = false;
                            break;
                        case 5:
                            if (++cx.nNacks >= kMaxNacks) return 7;
                            sent = false;
                            break;
                        case 6:
                            return 0;
                        default:
                            snprintf(text, sizeof text, "Valor nRes: %d", verdict);
                            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", text);
                            if (++otherVerdicts >= kMaxOtherVerdicts) return 17;
                            sent = false;
                            break;
                    }
                    break;
                }
            }
        }

        const uint64_t now = clock.nowMs();
        if (ahead.pending(port)) continue;
        const int64_t elapsedSeconds = now > lastActivity ? static_cast<int64_t>((now - lastActivity) / 1000) : 0;
        if (elapsedSeconds > limitSeconds) {
            lastActivity = now;
            snprintf(text, sizeof text, "Num. Timeouts:%d Estat: %d Char: %x %d %c Ncars: %d",
                     static_cast<int>(cx.nTimeouts), state, static_cast<unsigned>(lastChar), lastChar,
                     lastChar, count);
            TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Num Timeouts", text);
            ++cx.nTimeouts;
            if (static_cast<int64_t>(cx.nTimeouts) > retries) {
                TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "wridir", "Time Out");
                return 3;
            }
            state = kIdle;
            sent = false;
            continue;
        }
        if (got || state == kComplete) continue;

        // Nothing arrived: sleep on the port until a byte comes or the
        // time-out is due (elapsed whole seconds exceed those allowed).
        const int64_t dueMs = static_cast<int64_t>(lastActivity) + (limitSeconds + 1) * 1000;
        const int64_t remaining = dueMs - static_cast<int64_t>(now);
        if (remaining <= 0) continue;
        unsigned waitMs = remaining > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<unsigned>(remaining);
        if (!sent && waitMs > kWriteRetryMs) waitMs = kWriteRetryMs;
        port.waitReadable(waitMs);
    }
}

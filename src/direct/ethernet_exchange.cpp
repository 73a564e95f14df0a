// SPDX-License-Identifier: MIT
#include "direct/ethernet_exchange.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/direct_exchange.h"
#include "direct/trace_render.h"
#include "link/clock.h"
#include "link/datagram_link.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace {

constexpr size_t kFrameRenderRoom = RenderBytesRoom(kTxBufferSize);
constexpr size_t kDatagramRenderRoom = RenderBytesRoom(kDatagramMax);

// Limits of one exchange; fixed, not settings.
constexpr uint32_t kMaxSendFailures = 4;

// A reply that answers another request is not counted: a late one is simply
// passed over.
const VerdictRule kUdpVerdicts[] = {
    {Verdict::Incomplete, VerdictRule::kRepeat, nullptr, 0, 0},
    {Verdict::OtherDestination, VerdictRule::kListen, nullptr, 0, 0},
    {Verdict::OtherRequest, VerdictRule::kListen, nullptr, 0, 0},
    {Verdict::BadChecksum, VerdictRule::kRepeat, &CommandContext::nBadChecksums, 4, VANDDLL_E_CHECKSUM},
    {Verdict::Nack, VerdictRule::kRepeat, &CommandContext::nNacks, 4, VANDDLL_E_REFUSED},
    {Verdict::Valid, VerdictRule::kAccept, nullptr, 0, VANDDLL_OK},
};
const VerdictRule kOtherUdpVerdict = {Verdict::Incomplete, VerdictRule::kListen, nullptr, 0, 0};

// The system's answer that nothing listens on the scale's port: waiting out
// the time-outs would bring no reply.
void TraceRefused() {
    TraceLine(TraceLevel::Exchange, TraceKind::Error, "Wridirethernet",
              "Connection refused: nothing listens on the scale's UDP port");
}

void TraceVerify(const char* text) { TraceLine(TraceLevel::Io, TraceKind::Error, "VerifyDirectPacketEthernet", text); }

// Whatever waits before a send belongs to an earlier request: each datagram
// is traced and dropped.
void DrainStale(CommandContext& cx, DatagramLink& socket) {
    char text[kDatagramMax + 1];
    char count[64];
    for (int i = 0; i < kMaxDrained; ++i) {
        memset(cx.bufRx, 0, kDatagramMax);
        bool truncated = false;
        const int r = socket.receive(cx.bufRx, kDatagramMax, &truncated);
        const int kept = r < 0 ? 0 : (r > kDatagramMax ? kDatagramMax : r);
        if (TraceWants(TraceKind::DataSend)) {
            TextForTrace(cx, cx.bufRx, kept, text, sizeof text);
            TraceLine(TraceLevel::Io, TraceKind::DataSend, "bufRebut", text);
            // A refusal of an earlier datagram is taken off here like any
            // failed receive; the coming send meets the port's answer anew.
            snprintf(count, sizeof count, "El valor de bytes_rebuts es %d", r < 0 ? -1 : r);
            TraceLine(TraceLevel::Io, TraceKind::DataSend, "bytes Rebuts", count);
        }
        memset(cx.bufRx, 0, sizeof cx.bufRx);
        if (r < 0) break;
    }
}

}  // namespace

int ReceiveSocket(CommandContext& cx, DatagramLink& socket) {
    memset(cx.bufRx, 0, kDatagramMax);
    bool truncated = false;
    const int r = socket.receive(cx.bufRx, kDatagramMax, &truncated);
    if (r == kDatagramRefused) {
        cx.quants = -1;
        return -1;
    }
    if (r < 0) {
        cx.quants = r;
        return 0;
    }
    char text[96];
    if (truncated || r > kDatagramMax) {
        // Larger than any reply: the part that fitted is not a frame.
        memset(cx.bufRx, 0, kDatagramMax);
        cx.quants = 0;
        snprintf(text, sizeof text, "Datagram of %d bytes ignored: larger than %d", r, kDatagramMax);
        TraceLine(TraceLevel::Io, TraceKind::Error, "ReceiveSocket", text);
        return 0;
    }
    if (r == 0) {
        cx.quants = 0;
        TraceLine(TraceLevel::Io, TraceKind::Error, "ReceiveSocket", "Empty datagram ignored");
        return 0;
    }
    cx.quants = r;
    TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "Wridirethernet", "Read Event Occours");
    if (TraceWants(TraceKind::DataReceive)) {
        char render[kDatagramRenderRoom];
        RenderFrameForTrace(cx, cx.bufRx, r, render, sizeof render);
        TraceLine(TraceLevel::Io, TraceKind::DataReceive, "ReceiveSocket", render);
    }
    return 1;
}

Verdict VerifyDirectPacketEthernet(CommandContext& cx) {
    plat::LockGuard guard(cx.rxLock.lock);
    TraceVerify("Entrem");
    if (cx.quants < 1) return Verdict::Incomplete;
    const int q = cx.quants > kRxBufferSize ? kRxBufferSize : cx.quants;

    uint8_t* u = cx.bufResp;
    const uint8_t* rx = cx.bufRx;
    memset(u, 0, sizeof cx.bufResp);
    int count = 0;
    int end = -1;
    for (int i = 0; i < q; ++i) {
        u[i] = rx[i];
        if (i < 2) {
            if (rx[i] == kFrameStart) ++count;
            continue;
        }
        ++count;
        if (rx[i] == kFrameEnd) {
            end = i;
            break;
        }
    }
    if (end < 0) return Verdict::Incomplete;

    const int n = UnstuffReply(u, count);
    // A datagram that did not open with the two bars counted fewer bytes than
    // it has up to its '}': none of those is left behind the reply either.
    if (end + 1 > count) memset(u + count, 0, static_cast<size_t>(end + 1 - count));
    cx.quants = n;
    // The sent frame freed of escapes, so that its header lines up with the
    // reply's whatever bytes either had escaped.
    uint8_t sent[kSentFrameSize];
    memcpy(sent, cx.g_SentFrame, sizeof sent);
    (void)UnstuffReply(sent, static_cast<int>(sizeof sent));

    const int cmd = cx.cCmd;
    const bool special = cmd == 'J';
    if (u[4] == 0x15 && u[5] == 0xEE) {
        TraceVerify("Request NACK");
        return Verdict::Nack;
    }
    if (u[2] != 0 && !special) {
        TraceVerify("Dest no Valid");
        return Verdict::OtherDestination;
    }
    // Both record bytes must match: with one of the two enough, a late reply
    // to the previous record (same high byte) passed for this one's.
    if (!special && !(u[6] == sent[6] && u[7] == sent[7])) {
        TraceVerify("Register no Valid");
        return Verdict::OtherRequest;
    }
    if (!special && u[5] != sent[5]) {
        TraceVerify("Fichero no Valid");
        return Verdict::OtherRequest;
    }
    if (!special && u[8] != sent[8]) {
        // The trace quotes the datagram as it came, where an escaped record
        // low byte moved the selector one place on.
        const bool shifted = cx.g_RecLo == kEscape;
        char text[96];
        TraceVerify("Num.Ingred no Valid");
        char value[3][8];
        for (int k = 0; k < 3; ++k) {
            if (SecretAt(cx, rx, q, 8 + k)) {
                snprintf(value[k], sizeof value[k], "**");
            } else {
                snprintf(value[k], sizeof value[k], "%d", rx[8 + k]);
            }
        }
        snprintf(text, sizeof text,
                 shifted ? "El valor de si XDLE localbuftrans[8][9][10]=%s %s %s"
                         : "El valor de localbuftrans[8][9][10]=%s %s %s",
                 value[0], value[1], value[2]);
        TraceLine(TraceLevel::Io, TraceKind::Error, "localbuftrans [8]", text);
        snprintf(text, sizeof text, shifted ? "El teoric si XDLE \xe9s %d" : "El teoric \xe9s %d",
                 cx.nSelector);
        TraceLine(TraceLevel::Io, TraceKind::Error, "segmento", text);
        return Verdict::OtherRequest;
    }
    const bool codeOk = special ? IsReplyCode(u[4], sent[4])
                                : (cmd == 'W' || cmd == 'X' || IsReplyCode(u[4], static_cast<uint8_t>(cmd)));
    if (!codeOk) {
        TraceVerify("Cmd No Valid");
        return Verdict::OtherRequest;
    }
    if (!ReplyChecksumOk(u, n)) {
        TraceVerify("CheckSum ERROR");
        return Verdict::BadChecksum;
    }
    return Verdict::Valid;
}

int32_t wridirethernet(CommandContext& cx, DatagramLink& socket, Clock& clock, const uint8_t* frame,
                       int length) {
    cx.nRxIn = 0;
    cx.nRxOut = 0;
    cx.quants = 0;
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    cx.nTimeouts = 0;
    int32_t result = VANDDLL_OK;
    uint32_t sendFailures = 0;
    bool sent = false;
    bool justSent = false;
    // When the wait for the reply to the last send ends: in whole seconds
    // once the clock's second count passes the send's by more than those
    // allowed; in milliseconds after the time-out.
    uint64_t dueAt = 0;
    const LinkParams& params = *cx.params;
    const int64_t retries = params.retries;
    // Datagrams that are no reply (no closing brace) send the request again
    // and so restart its time-out: the whole exchange is bounded as well.
    const uint64_t giveUpAt = clock.nowMs() + ExchangeBoundMs(params, retries);
    char render[kFrameRenderRoom];
    char text[64];

    bool refused = false;
    for (;;) {
        while (!sent && !refused && sendFailures < kMaxSendFailures) {
            DrainStale(cx, socket);
            const int r = socket.send(frame, length);
            if (r == kDatagramRefused) {
                refused = true;
                break;
            }
            memset(cx.g_SentFrame, 0, sizeof cx.g_SentFrame);
            const int copied = length < 0 ? 0 : (length > kSentFrameSize ? kSentFrameSize : length);
            memcpy(cx.g_SentFrame, frame, static_cast<size_t>(copied));
            if (TraceWants(TraceKind::DataSend)) {
                RenderFrameForTrace(cx, frame, length, render, sizeof render);
                TraceLine(TraceLevel::Io, TraceKind::DataSend, "SendToSocket", render);
            }
            if (r != length) {
                ++sendFailures;
                continue;
            }
            TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "wridirethernet", "Transfer Complete");
            sent = true;
            justSent = true;
            const uint64_t sentAt = clock.nowMs();
            dueAt = params.millisecondTimeouts
                        ? sentAt + SilenceMs(params)
                        : (sentAt / 1000 + static_cast<uint64_t>(TimeOutSeconds(params)) + 1) * 1000;
        }
        if (refused) {
            TraceRefused();
            result = VANDDLL_E_CONNECT;
            break;
        }

        const uint64_t nowMs = clock.nowMs();
        if (nowMs >= giveUpAt) {
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "Wridirethernet", "Time Out");
            result = VANDDLL_E_TIMEOUT;
            break;
        }
        if (nowMs >= dueAt) {
            ++cx.nTimeouts;
            const bool last = static_cast<int64_t>(cx.nTimeouts) >= retries;
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "Wridirethernet", "Time Out");
            if (last) {
                result = VANDDLL_E_TIMEOUT;
                break;
            }
            sent = false;
            continue;
        }

        // Right after a send the reply cannot be there yet: wait first.
        const int received = justSent ? 0 : ReceiveSocket(cx, socket);
        if (received < 0) {
            TraceRefused();
            result = VANDDLL_E_CONNECT;
            break;
        }
        if (received == 0) {
            justSent = false;
            // Nothing for us: sleep on the socket until a datagram comes or
            // the time-out is due.
            const uint64_t remaining = dueAt - nowMs;
            socket.waitReadable(remaining > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<unsigned>(remaining));
            continue;
        }

        const VerdictOutcome outcome =
            ApplyVerdict(kUdpVerdicts, sizeof kUdpVerdicts / sizeof kUdpVerdicts[0], kOtherUdpVerdict,
                         VerifyDirectPacketEthernet(cx), cx, nullptr);
        if (outcome.done) {
            result = outcome.result;
            break;
        }
        if (outcome.repeat) sent = false;
    }

    snprintf(text, sizeof text, "Exit Wridirethernet with code %d", result);
    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Wridirethernet", text);
    return result;
}

int32_t UdpExchange::Exchange(CommandContext& cx, const uint8_t* frame, int length) {
    return wridirethernet(cx, *socket_, *clock_, frame, length);
}

bool UdpExchange::SendWithoutAnswer(CommandContext&, const uint8_t* frame, int length) {
    return SendCarsSocket(*socket_, frame, length);
}

bool UdpExchange::Purge(CommandContext& cx) {
    DrainStale(cx, *socket_);
    return true;
}

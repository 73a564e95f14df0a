#include "direct/ethernet_exchange.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/trace_render.h"
#include "link/clock.h"
#include "link/datagram_link.h"
#include "platform/platform.h"
#include "trace/trace.h"

uint8_t g_SentFrame[kSentFrameSize] = {};

namespace {

constexpr size_t kFrameRenderRoom = RenderBytesRoom(kTxBufferSize);
constexpr size_t kDatagramRenderRoom = RenderBytesRoom(kDatagramMax);

// Limits of one exchange; fixed, not settings.
constexpr uint32_t kMaxSendFailures = 4;
constexpr uint32_t kMaxBadChecksums = 4;
constexpr uint32_t kMaxNacks = 4;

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
            snprintf(count, sizeof count, "El valor de bytes_rebuts es %d", r);
            TraceLine(TraceLevel::Io, TraceKind::DataSend, "bytes Rebuts", count);
        }
        memset(cx.bufRx, 0, sizeof cx.bufRx);
        if (r < 0) break;
    }
}

}  // namespace

int ReceiveSocket(CommandContext& cx, DirectLinks& links) {
    memset(cx.bufRx, 0, kDatagramMax);
    bool truncated = false;
    const int r = links.datagram->receive(cx.bufRx, kDatagramMax, &truncated);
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

int VerifyDirectPacketEthernet(CommandContext& cx) {
    plat::LockGuard guard(rxLock());
    TraceVerify("Entrem");
    if (cx.quants < 1) return 0;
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
    if (end < 0) return 0;

    const int cmd = cx.cCmd;
    if (u[4] == 0x15 && u[5] == 0xEE) {
        TraceVerify("Request NACK");
        return 5;
    }
    if (u[2] != 0 && cmd != 'J') {
        TraceVerify("Dest no Valid");
        return 2;
    }
    // Both record bytes must match: with one of the two enough, a late reply
    // to the previous record (same high byte) passed for this one's.
    if (!((u[6] == g_SentFrame[6] && u[7] == g_SentFrame[7]) || cmd == 'J')) {
        TraceVerify("Register no Valid");
        return 3;
    }
    if (u[5] != g_SentFrame[5] && cmd != 'J') {
        TraceVerify("Fichero no Valid");
        return 3;
    }
    // An escaped record low byte moves the selector one place on.
    const bool shifted = g_RecLo == kEscape;
    const int sel = shifted ? 9 : 8;
    if (u[sel] != g_SentFrame[sel] && cmd != 'J') {
        char text[96];
        TraceVerify("Num.Ingred no Valid");
        char value[3][8];
        for (int k = 0; k < 3; ++k) {
            if (SecretAt(cx, u, end + 1, 8 + k)) {
                snprintf(value[k], sizeof value[k], "**");
            } else {
                snprintf(value[k], sizeof value[k], "%d", u[8 + k]);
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
        return 3;
    }
    if (!(u[4] == static_cast<uint8_t>(cmd | 0x20) || u[4] == static_cast<uint8_t>(cmd | 0x80) ||
          cmd == 'J' || cmd == 'W' || cmd == 'X')) {
        TraceVerify("Cmd No Valid");
        return 3;
    }

    const int n = UnstuffReply(u, count);
    // A datagram that did not open with the two bars counted fewer bytes than
    // it has up to its '}': none of those is left behind the reply either.
    if (end + 1 > count) memset(u + count, 0, static_cast<size_t>(end + 1 - count));
    cx.quants = n;
    if (!ReplyChecksumOk(u, n)) {
        TraceVerify("CheckSum ERROR");
        return 4;
    }
    return 6;
}

int32_t wridirethernet(CommandContext& cx, DirectLinks& links, const uint8_t* frame, int length) {
    DatagramLink& socket = *links.datagram;
    Clock& clock = *links.clock;

    cx.nRxIn = 0;
    cx.nRxOut = 0;
    cx.quants = 0;
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    cx.nTimeouts = 0;
    int32_t result = 0;
    uint32_t sendFailures = 0;
    bool sent = false;
    int64_t lastSendSeconds = 0;

    const int64_t limitSeconds = LinkSettings.timeoutMs / 1000;
    const int64_t retries = LinkSettings.retries;
    char render[kFrameRenderRoom];
    char text[64];

    for (;;) {
        while (!sent && sendFailures < kMaxSendFailures) {
            DrainStale(cx, socket);
            const int r = socket.send(frame, length);
            memset(g_SentFrame, 0, sizeof g_SentFrame);
            const int copied = length < 0 ? 0 : (length > kSentFrameSize ? kSentFrameSize : length);
            memcpy(g_SentFrame, frame, static_cast<size_t>(copied));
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
            lastSendSeconds = static_cast<int64_t>(clock.nowMs() / 1000);
        }

        const uint64_t nowMs = clock.nowMs();
        const int64_t nowSeconds = static_cast<int64_t>(nowMs / 1000);
        if (nowSeconds - lastSendSeconds > limitSeconds) {
            ++cx.nTimeouts;
            const bool last = static_cast<int64_t>(cx.nTimeouts) >= retries;
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, "Wridirethernet", "Time Out");
            if (last) {
                result = 3;
                break;
            }
            sent = false;
            continue;
        }

        if (ReceiveSocket(cx, links) == 0) {
            // Nothing for us: sleep on the socket until a datagram comes or
            // the time-out is due.
            const int64_t dueMs = (lastSendSeconds + limitSeconds + 1) * 1000;
            const int64_t remaining = dueMs - static_cast<int64_t>(nowMs);
            if (remaining > 0) {
                socket.waitReadable(remaining > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<unsigned>(remaining));
            }
            continue;
        }

        const int verdict = VerifyDirectPacketEthernet(cx);
        if (verdict == 6) {
            result = 0;
            break;
        }
        if (verdict == 0) {
            sent = false;
        } else if (verdict == 4) {
            if (++cx.nBadChecksums >= kMaxBadChecksums) {
                result = 6;
                break;
            }
            sent = false;
        } else if (verdict == 5) {
            if (++cx.nNacks >= kMaxNacks) {
                result = 8;
                break;
            }
            sent = false;
        }
        // 2 and 3: not for this request; keep waiting.
    }

    snprintf(text, sizeof text, "Exit Wridirethernet with code %d", result);
    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "Wridirethernet", text);
    return result;
}

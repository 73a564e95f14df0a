// SPDX-License-Identifier: MIT
#include "gateway/line_control.h"

#include <cstring>

#include "vanddll.h"
#include "core/link_settings.h"
#include "gateway/gateway_codec.h"
#include "gateway/gateway_link.h"
#include "link/comm_port.h"
#include "trace/trace.h"

namespace {

// What each operation is called in its trace lines.
struct LineOperation {
    const char* name;      // most lines
    const char* altName;   // the send failure, the exit event and the ring line
    const char* exitEvent;
    const char* exitFormat;
    unsigned waitMs;       // 0: timeoutMs
};

const LineOperation kIFack = {"ExeIFack", "ExeIfack", "IFack Exit Event", "Exit ExeIFack with code %d",
                              kIFackWaitMs};
const LineOperation kSetLin = {"SetLin", "SetLin", "SetLin Exit Event", "Exit SetLin with code %d", 0};
const LineOperation kAnalysis = {"EnviaAnalinVAND", "EnviaAnalinVAND", "EnviaAnalinVAND Exit Event",
                                 "Exit EnviaAnalinVAND with code %d", 0};

// What a batch of answer bytes did.
enum class Taken { Nothing, Accepted, Ignored };

// Sends frame, repeats it after every time-out and hands each batch of the
// answer to take, which says whether the operation is done; judge then has
// the last word on an operation that came to its end.
template <class Take, class Judge>
int32_t RunLineExchange(CommandContext& cx, CCommPort& port, const LineOperation& op, const uint8_t* frame,
                        int length, Take take, Judge judge) {
    // The port settings are not applied again here, so set-up can fail only for want of
    // wridirEvent.
    int32_t result = GatewaySetUp(port, op.name, false);
    // Cleared once for the exchange and not for each sending, so the time-outs of all sendings
    // together count against the retries.
    cx.nTimeouts = 0;
    cx.nBadChecksums = 0;
    cx.nNacks = 0;
    // A negative time-out becomes 0, since the cast alone would turn -1 into a wait of some 49
    // days.
    const unsigned waitMs = op.waitMs != 0 ? op.waitMs
                                           : static_cast<unsigned>(cx.params->timeoutMs < 0 ? 0 : cx.params->timeoutMs);
    bool send = true;
    // A failed set-up skips the loop but still gets its exit line in the trace.
    bool done = result != VANDDLL_OK;
    bool first = true;
    uint64_t deadline = 0;
    while (!done) {
        if (send) {
            EmptyRing(cx);
            if (port.EscribirCarsPuerto(frame, length) == 1) {
                TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, op.name, "Transfer Complete");
            } else {
                // A failed write does not end the exchange: the wait below runs its course, and
                // the frame is repeated as after any time-out.
                TraceLine(TraceLevel::Exchange, TraceKind::Error, op.altName, "Transfer Incomplete");
            }
            send = false;
            first = true;
            // Only a sending sets the deadline, so stray bytes cannot prolong the wait. With 300
            // ms and retries 2, a silent box is sent three frames and the call ends after about
            // 900 ms.
            deadline = port.clock().nowMs() + waitMs;
        }
        const WaitOutcome next = JudgeWait(cx, WaitForBox(cx, port, deadline, op.name), op.name, op.altName,
                                           op.exitEvent, &cx.nTimeouts, &result);
        // Leaves without asking judge, which could otherwise replace the time-out, link or event
        // code already in result.
        if (next == WaitOutcome::Done) break;
        if (next == WaitOutcome::Resend) {
            TraceLine(TraceLevel::Exchange, TraceKind::Info, op.altName, "Empty the buffer RX");
            EmptyRing(cx);
            send = true;
            continue;
        }
        done = take(&first, &result);
        if (done) result = judge(result);
    }
    TraceExit(op.name, op.exitFormat, result);
    return result;
}

// ExeIFack and SetLin: the first byte after each sending decides.
bool TakeFirstByte(CommandContext& cx, bool* first, int32_t* result) {
    uint8_t b;
    bool done = false;
    // The batch is taken to its end even after the decision. If a NAK comes first and an ACK
    // follows, the ACK does not count, and the exchange goes on until the time-out sends the frame
    // again.
    while (TakeFromRing(cx, &b)) {
        if (*first && b == kAck) {
            *result = VANDDLL_OK;
            done = true;
        }
        *first = false;
    }
    return done;
}

bool RefusedOnLink(CCommPort& port, int32_t* result) {
    // The socket is checked first, so an open socket link gives VANDDLL_E_SERIAL_ONLY even when
    // the serial port is closed. When neither check refuses, *result is left unset and must not be
    // read.
    if (port.ethernetInUse == 1) {
        *result = VANDDLL_E_SERIAL_ONLY;
        return true;
    }
    if (port.portOpen == 0) {
        *result = VANDDLL_E_NOT_OPEN;
        return true;
    }
    return false;
}

}  // namespace

int32_t ExeIFack(CommandContext& cx, CCommPort& port) {
    int32_t refused;
    if (RefusedOnLink(port, &refused)) return refused;
    const uint8_t enq = kEnq;
    TraceLine(TraceLevel::Command, TraceKind::InfoSend, "ExeIFack", "Execute IFack");
    return RunLineExchange(cx, port, kIFack, &enq, 1,
                           [&](bool* first, int32_t* result) { return TakeFirstByte(cx, first, result); },
                           [](int32_t result) { return result; });
}

int32_t SetLin(CommandContext& cx, CCommPort& port, int32_t scale) {
    int32_t refused;
    if (RefusedOnLink(port, &refused)) return refused;
    // The steps lie after 9, 18 and 28: scale 9 gives 'P', 10 'Q', 19 'R' and 29 'S'. Zero and
    // negative numbers also give 'P', and there is no upper limit on 'S'.
    const char letter = scale <= 9 ? 'P' : scale <= 18 ? 'Q' : scale <= 28 ? 'R' : 'S';
    uint8_t frame[kVandLineFrameLength + 1];
    BuildVandLineFrame(frame, letter);
    TraceLine(TraceLevel::Command, TraceKind::InfoSend, "SetLin", "Execute SetLin");
    return RunLineExchange(cx, port, kSetLin, frame, kVandLineFrameLength,
                           [&](bool* first, int32_t* result) { return TakeFirstByte(cx, first, result); },
                           [](int32_t result) { return result; });
}

int32_t EnviaAnalinVAND(CommandContext& cx, CCommPort& port, char* out) {
    int32_t refused;
    if (RefusedOnLink(port, &refused)) return refused;
    // Comes after the link checks, so a null out on a closed port reports the port.
    if (out == nullptr) return VANDDLL_E_NULL_ARGUMENT;
    uint8_t frame[kVandLineFrameLength + 1];
    BuildVandLineFrame(frame, 'a');
    // Bytes of an earlier command must not pass for the CR LF that the final check looks for.
    std::memset(cx.bufResp, 0, sizeof cx.bufResp);
    uint8_t last = 0;
    return RunLineExchange(
        cx, port, kAnalysis, frame, kVandLineFrameLength,
        [&](bool*, int32_t* r) {
            uint8_t b;
            bool done = false;
            for (;;) {
                // The index has to be read before the byte is taken, because TakeFromRing moves it
                // on. Each sending starts with an empty ring at index 0, so the first reply byte
                // lands in bufResp[0].
                const int at = cx.nRxOut;  // the byte lands where the ring held it
                if (!TakeFromRing(cx, &b)) break;
                if (at >= 0 && at < kRxBufferSize) cx.bufResp[at] = b;
                last = b;
                // Marks the end but keeps draining the batch, so last may still change: a byte
                // behind the EOT in the same batch makes the check below refuse the reply.
                if (cx.nRxOut >= kMaxAnalysisReply || b == kEot) done = true;
            }
            if (done) *r = VANDDLL_OK;
            return done;
        },
        [&](int32_t) {
            // A reply of exactly 125 bytes still passes if it ends with EOT; one that reached 126
            // is refused.
            const bool valid = cx.nRxOut <= kMaxAnalysisReply && last == kEot && cx.bufResp[0] == '\r' &&
                               cx.bufResp[1] == '\n';
            if (!valid) return VANDDLL_E_REFUSED;
            // The text after the CR LF, its EOT included.
            int n = 0;
            // For CR LF 'A' 'B' EOT, nRxOut is 5 and three bytes are copied, with the zero at
            // out[3]. The longest reply gives 123 bytes and the zero, so out needs room for
            // kMaxAnalysisText, 124 bytes.
            while (n + 2 < cx.nRxOut && n < kMaxAnalysisText - 1) {
                const uint8_t c = cx.bufResp[n + 2];
                out[n++] = static_cast<char>(c);
                if (c == kEot) break;
            }
            out[n] = '\0';
            return VANDDLL_OK;
        });
}

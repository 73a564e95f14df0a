// SPDX-License-Identifier: MIT
#include "gateway/gateway_link.h"

#include <cstdio>

#include "vanddll.h"
#include "gateway/gateway_codec.h"
#include "core/link_settings.h"
#include "trace/trace.h"

// Supplies the steps a gateway exchange is put together from, from set-up to the closing trace
// line. SendToBox empties the receive ring and writes a frame, WaitForBox has the port fill the
// ring, TakeFromRing hands the bytes out, and JudgeWait turns the end of a wait into a result or a
// resend. The ring's indexes and its count live in the command context and change here under
// rxLock. Set-up has to come before the first wait, because an event still set from an earlier
// exchange would end that wait at once.
int32_t GatewaySetUp(CCommPort& port, const char* function, bool configure) {
    if (configure && port.ConfigurarPuerto() == 0) {
        TraceLine(TraceLevel::Exchange, TraceKind::Error, function, "Device Configuration");
        return VANDDLL_E_PURGE;
    }
    plat::Event* ended = port.portParams->wridirEvent;
    if (ended == nullptr) return VANDDLL_E_PURGE;
    (void)plat::eventReset(ended);
    return VANDDLL_OK;
}

BoxWait WaitForBox(CommandContext& cx, CCommPort& port, uint64_t deadlineMs, const char* function) {
    Clock& clock = port.clock();
    bool idleRead = false;
    for (;;) {
        plat::Event* ended = port.portParams->wridirEvent;
        // The event is looked at before the deadline, so an exchange that was ended reports Ended
        // even when its time has run out as well.
        if (ended != nullptr && plat::eventIsSet(ended)) return BoxWait::Ended;
        if (port.serialLink().hungUp()) {
            TraceLine(TraceLevel::Exchange, TraceKind::Error, function, "Device gone");
            return BoxWait::Lost;
        }
        const uint64_t now = clock.nowMs();
        if (now >= deadlineMs) return BoxWait::TimedOut;
        const uint64_t left = deadlineMs - now;
        // The last slice shrinks to what is left: with 250 ms to go the waits are about 100, 100
        // and 50 ms.
        const unsigned slice = left < kEventPollMs ? static_cast<unsigned>(left) : kEventPollMs;
        if (idleRead) {
            // The port said bytes were there but none could be taken (a line
            // error): wait the slice out rather than ask again at once.
            clock.sleepMs(slice);
            idleRead = false;
            continue;
        }
        if (!port.serialLink().waitReadable(slice)) continue;
        TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, function, "Read Event Occours");
        // Both conditions are needed: without bytes in the ring the caller would be told Bytes and
        // find nothing to take.
        if (port.RequestPacket(cx) != 0 && cx.quants > 0) return BoxWait::Bytes;
        idleRead = true;
    }
}

WaitOutcome JudgeWait(const CommandContext& cx, BoxWait wait, const char* function, const char* exitFunction, const char* exitText,
                      uint32_t* timeouts, int32_t* result) {
    switch (wait) {
        case BoxWait::Bytes:
            return WaitOutcome::Bytes;
        case BoxWait::Lost:
            *result = VANDDLL_E_LINK_LOST;
            return WaitOutcome::Done;
        case BoxWait::Ended:
            *result = VANDDLL_E_SETTINGS;
            TraceLine(TraceLevel::Exchange, TraceKind::Error, exitFunction, exitText);
            return WaitOutcome::Done;
        case BoxWait::TimedOut:
            break;
    }
    // Counts first and compares afterwards: with retries 2 the first two time-outs resend and the
    // third ends the exchange, which makes three sendings in all.
    if (static_cast<int64_t>(++*timeouts) > cx.params->retries) {
        *result = VANDDLL_E_TIMEOUT;
        return WaitOutcome::Done;
    }
    TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, function, "Time Out");
    return WaitOutcome::Resend;
}

namespace {

// Three characters of ten bits at the line speed, and never less than the
// few milliseconds a device on a pty takes to write twice.
constexpr uint64_t kLeastQuietMs = 2;

uint64_t QuietMs(const CCommPort& port) {
    const uint32_t index = port.portParams->baudIndex;
    // An index of 15 or more is not looked up. It counts as baud 0, which the next line turns into
    // the least quiet time instead of dividing by zero.
    const uint32_t baud = index < 15 ? CCommPort::kBaudTable[index] : 0;
    // Thirty bits in milliseconds, rounded up: 9600 baud gives 39599 / 9600 = 4 ms. At 115200 the
    // result is 1, which the return raises to 2.
    const uint64_t three = baud != 0 ? (30000u + baud - 1) / baud : kLeastQuietMs;
    return three > kLeastQuietMs ? three : kLeastQuietMs;
}

bool TakeAnswers(CommandContext& cx) {
    bool answer = false;
    uint8_t b;
    // Runs until the ring is empty instead of stopping at the first ACK or NAK, so nothing of this
    // batch is left for the next look.
    while (TakeFromRing(cx, &b))
        if (b == kAck || b == kNak) answer = true;
    return answer;
}

}  // namespace

bool AnswerRepeated(CommandContext& cx, CCommPort& port, const char* function) {
    bool repeated = TakeAnswers(cx);
    Clock& clock = port.clock();
    const uint64_t quiet = QuietMs(port);
    const int32_t timeoutMs = port.portParams->timeoutMs;
    // At least one quiet period is allowed, even when timeoutMs is zero, negative or shorter than
    // that period.
    const uint64_t end = clock.nowMs() + (timeoutMs > 0 && static_cast<uint64_t>(timeoutMs) > quiet
                                              ? static_cast<uint64_t>(timeoutMs)
                                              : quiet);
    for (;;) {
        const uint64_t now = clock.nowMs();
        // Each batch of bytes starts the quiet period afresh, but never beyond end.
        const uint64_t until = now + quiet < end ? now + quiet : end;
        // Silence is the normal way out. A lost device or a set event leaves here too, with what
        // was seen so far and no sign of the difference.
        if (WaitForBox(cx, port, until, function) != BoxWait::Bytes) return repeated;
        if (TakeAnswers(cx)) repeated = true;
        // A line that never goes quiet answers nothing that can be told.
        if (clock.nowMs() >= end) return true;
    }
}

bool TakeFromRing(CommandContext& cx, uint8_t* byte) {
    plat::LockGuard guard(cx.rxLock.lock);
    // The count decides whether the ring is empty; equal indexes could mean either empty or full.
    if (cx.quants <= 0) return false;
    if (cx.nRxOut < 0 || cx.nRxOut >= kRingSize) cx.nRxOut = 0;
    *byte = cx.bufRx[cx.nRxOut];
    cx.nRxOut = (cx.nRxOut + 1) % kRingSize;
    --cx.quants;
    return true;
}

void EmptyRing(CommandContext& cx) {
    plat::LockGuard guard(cx.rxLock.lock);
    cx.nRxIn = 0;
    // Restarting at index 0 matters to EnviaAnalinVAND, which reads nRxOut as the number of reply
    // bytes taken.
    cx.nRxOut = 0;
    cx.quants = 0;
}

bool SendToBox(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length, const char* function,
               const bool* mask) {
    // This must come before the write: emptied afterwards, the ring could lose a quick answer.
    EmptyRing(cx);
    const bool sent = port.EscribirCarsPuerto(frame, length, mask) == 1;
    if (sent) {
        TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, function, "Transfer Complete");
    } else {
        TraceLine(TraceLevel::Exchange, TraceKind::Error, function, "Transfer Incomplete");
    }
    return sent;
}

void AnswerBox(CCommPort& port, uint8_t byte, const char* function) {
    // Unlike SendToBox this leaves the ring alone, so bytes of the box that are still waiting
    // there survive the answer.
    if (port.EscribirCarsPuerto(&byte, 1) != 1) {
        TraceLine(TraceLevel::Exchange, TraceKind::Error, function, "Transfer Incomplete");
    }
}

void TraceExit(const char* function, const char* format, int32_t result) {
    char text[64];
    std::snprintf(text, sizeof text, format, result);
    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, function, text);
}

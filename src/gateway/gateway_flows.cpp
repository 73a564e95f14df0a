// SPDX-License-Identifier: MIT
#include "gateway/gateway_flows.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "gateway/gateway_codec.h"
#include "gateway/gateway_exchanges.h"
#include "link/comm_port.h"
#include "trace/trace.h"

namespace {

// The gateway's frames are text with control bytes; mask names the bytes
// the trace must not show.
void TraceFrame(const char* function, const uint8_t* frame, int n, const bool* mask = nullptr) {
    if (!TraceKindEnabled(TraceKind::InfoReceive)) return;
    char render[RenderBytesRoom(kOrderBufferSize)];
    RenderBytesMasked(frame, render, n, sizeof render, mask);
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, function, render);
}

// The frames carry their numbers in fixed decimal widths: a number that does
// not fit would go out cut to its last digits and reach another scale or
// record. The box's password frame names scales up to 10 and keeps 00 for
// every scale of the box.
constexpr int32_t kLastFrameScale = 99;
constexpr int32_t kLastPasswordScale = 10;
constexpr int32_t kLastFrameRecord = 999999;
constexpr int32_t kLastFrameSelector = 9999;
constexpr int32_t kLastLabelRecord = 99;
constexpr int32_t kLastDigit = 9;
// The clear values a box takes.
constexpr int32_t kLastClearValue = 7;

int32_t Refused(const char* function, const char* what, int32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %d outside what the frame carries", what, static_cast<int>(value));
    TraceLine(TraceLevel::Flow, TraceKind::Error, function, text);
    return VANDDLL_E_RANGE;
}

bool Within(int32_t value, int32_t last) { return value >= 0 && value <= last; }

int32_t RefusedRequest(const CommandContext& cx, const char* function) {
    if (!Within(cx.nScale, kLastFrameScale)) return Refused(function, "Scale", cx.nScale);
    if (!Within(cx.nFirst, kLastFrameRecord) || !Within(cx.nLast, kLastFrameRecord))
        return Refused(function, "Record", Within(cx.nFirst, kLastFrameRecord) ? cx.nLast : cx.nFirst);
    if (!Within(cx.nSelector, kLastFrameSelector)) return Refused(function, "Selector", cx.nSelector);
    return VANDDLL_OK;
}

}  // namespace

int32_t ExeReadVandCommand(CommandContext& cx, CCommPort& port) {
    if (cx.nFile == 1) cx.nSelector = cx.nExtra;
    if (const int32_t refused = RefusedRequest(cx, "ExeReadVandCommand")) return refused;
    const int n = BuildVandRequest(cx, cx.bufOrd);
    TraceFrame("ExeReadVandCommand", cx.bufOrd, n);
    const int32_t result = wrimodr(cx, port, cx.bufOrd, n);
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeReadVandCommand", "Exit Read Command");
    return result;
}

int32_t ExeWriteVandCommand(CommandContext& cx, CCommPort& port) {
    if (cx.nFile == 1) cx.nSelector = cx.nExtra;
    if (const int32_t refused = RefusedRequest(cx, "ExeWriteVandCommand")) return refused;
    const int n = BuildVandRequest(cx, cx.bufOrd);
    TraceFrame("ExeWriteVandCommand", cx.bufOrd, n);
    const int32_t result = wrimodw(cx, port, cx.bufOrd, n);
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeWriteVandCommand", "Exit Write Command");
    return result;
}

int32_t ExeBVandCommand(CommandContext& cx, CCommPort& port) {
    const char* F = "ExeBVandCommand";
    std::memset(cx.bufOrd, 0, 252);
    cx.bVandSpecial = 1;
    if (!Within(cx.nScale, cx.nFile == 'O' ? kLastPasswordScale : kLastFrameScale))
        return Refused(F, "Scale", cx.nScale);
    // A value goes out as one digit, 0 to 7 for the box. Any other would
    // reach the box as another value (one above 7 as 0) and clear other
    // totals than the caller asked for: refused, nothing sent.
    if (cx.nFile == 'J' && !Within(cx.nExtra, kLastClearValue)) return Refused(F, "Value", cx.nExtra);
    int n = 0;
    const bool special = cx.nFile == 'H' || cx.nFile == 'J' || cx.nFile == 'O';
    if (special) n = BuildVandSpecial(cx, cx.bufOrd);
    bool mask[kOrderBufferSize] = {};
    if (cx.nFile == 'O') {
        for (int i = 7; i < 15; ++i) mask[i] = true;
    }
    TraceFrame(F, cx.bufOrd, n, mask);
    // Without a frame of its own there is nothing the box could answer.
    int32_t result = special ? wrinomod(cx, port, cx.bufOrd, n, true, nullptr) : VANDDLL_OK;
    if (result == VANDDLL_OK && cx.nFile == 'J') {
        cx.nFile = 'j';
        n = BuildVandSpecial(cx, cx.bufOrd);
        TraceFrame(F, cx.bufOrd, n);
        (void)port.EscribirCarsPuerto(cx.bufOrd, n);
    }
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, F, "Exit Especial Command");
    return result;
}

int32_t ExeLVandCommand(CommandContext& cx, CCommPort& port, const char* text) {
    const char* F = "ExeLVandCommand";
    std::memset(cx.bufOrd, 0, 124);
    if (!Within(cx.nScale, kLastFrameScale)) return Refused(F, "Scale", cx.nScale);
    // The format picture's hundreds travel as the extra digit.
    const bool hundreds = cx.nFile == 39;
    if (hundreds && !Within(cx.nExtra, kLastDigit)) return Refused(F, "Block", cx.nExtra);
    if (!Within(cx.nFirst, hundreds ? kLastLabelRecord * 10 + kLastDigit : kLastLabelRecord) ||
        (cx.nFirst > kLastLabelRecord && cx.nFirst / 100 != cx.nExtra))
        return Refused(F, "Record", cx.nFirst);
    const int n = BuildVandLabel(cx, cx.bufOrd, text);
    if (n == 0) {
        TraceLine(TraceLevel::Flow, TraceKind::Error, F, "Label text too long");
        return VANDDLL_E_LINE_TOO_LONG;
    }
    TraceFrame(F, cx.bufOrd, n);
    // A write's answer is not the caller's: its text stays as given.
    char scratch[kMaxVandAnswerText + 1];
    char* answer = text == nullptr ? cx.pBuffer : scratch;
    const int32_t result = wrinomod(cx, port, cx.bufOrd, n, false, answer);
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, F, "Exit Read Command");
    return result;
}

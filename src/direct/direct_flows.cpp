// SPDX-License-Identifier: MIT
#include "direct/direct_flows.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "core/line_splitter.h"
#include "core/link_settings.h"
#include "core/read_area.h"
#include "direct/direct_codec.h"
#include "direct/direct_exchange.h"
#include "direct/trace_render.h"
#include "records/translation.h"
#include "trace/trace.h"

namespace {

// Builds each request in bufOrd, puts its checksum right behind it and sends the stuffed copy from
// bufTx; a good reply comes back freed of escapes in bufResp, its length in quants. The read and
// write flows repeat this for each record or text line until one fails, while the others start
// from a single request. All of them share the buffers and fields of one CommandContext, so each
// request overwrites the one before it.
constexpr size_t kFrameRenderRoom = RenderBytesRoom(kTxBufferSize);
constexpr size_t kRequestRenderRoom = RenderBytesRoom(16);

void TraceRequest(const CommandContext& cx, TraceLevel level, const char* function, const uint8_t* bytes,
                  int n) {
    if (!TraceWants(TraceKind::InfoReceive)) return;
    char render[kRequestRenderRoom];
    RenderRequestForTrace(cx, bytes, n, render, sizeof render);
    TraceLine(level, TraceKind::InfoReceive, function, render);
}

// The most characters TraduccioBAL2PC writes for the reply, the NUL aside:
// a built-in layout's longest line, or the uninterpreted reply's hexadecimal
// pairs behind its header.
size_t LineRoom(const CommandContext& cx) {
    return cx.pLayout != nullptr ? static_cast<size_t>(kMaxLineChars) + 1 : 2 * static_cast<size_t>(kRxBufferSize) + 24;
}

// Why a line was not sent; a field that does not fit is named by the column
// (from 0) where the line stopped fitting.
void TraceRefusal(const CommandContext& cx, int32_t translated) {
    char text[64];
    if (translated == kTranslateShortLine) {
        snprintf(text, sizeof text, "Line too short for its record");
    } else if (translated == kTranslateOutOfRange) {
        snprintf(text, sizeof text, "Selector outside 0 to 255");
    } else {
        snprintf(text, sizeof text, "Field does not fit at character %d", static_cast<int>(cx.nPos));
    }
    TraceLine(TraceLevel::Step, TraceKind::Error, "ExeWriteDirectCommand", text);
}

// The line points into the caller's text, which may go on after it: an observer must go by length,
// not by a terminator.
void Report(CommandContext& cx, const char* line, size_t length, LineOutcome outcome, int32_t code) {
    if (cx.lineObserver != nullptr) cx.lineObserver->OnLine(line, length, outcome, code);
}

}  // namespace

int32_t DoCmd(CommandContext& cx, DirectExchange& link, uint8_t* request, int n) {
    // The order of the tests matters: StuffedLength reads up to the checksum at request[n], so a
    // null request or an n out of range must be ruled out first. The frame's exact length is
    // tested, not its worst case, which for n = 7 would be 2 + 2 * 8 + 1 = 19 bytes.
    if (request == nullptr || n < 0 || n >= kOrderBufferSize ||
        StuffedLength(request, n) > kTxBufferSize) {
        char text[64];
        snprintf(text, sizeof text, "Request too long: %d bytes", n);
        TraceLine(TraceLevel::Step, TraceKind::Error, "DoCmd", text);
        return VANDDLL_E_REQUEST_TOO_LONG;
    }
    const int m = StuffFrame(cx.bufTx, request, n);
    if (TraceWants(TraceKind::InfoSend)) {
        char render[kFrameRenderRoom];
        RenderFrameForTrace(cx, cx.bufTx, m, render, sizeof render);
        TraceLine(TraceLevel::Step, TraceKind::InfoSend, "DoCmd", render);
    }
    const int32_t result = link.Exchange(cx, cx.bufTx, m);
    TraceLine(TraceLevel::Step, TraceKind::InfoSend, "DoCmd", "Exit Operate");
    return result;
}

int32_t ExeReadDirectCommand(CommandContext& cx, DirectExchange& link) {
    char* p = cx.pBuffer;
    int32_t result = 0;
    // The 64-bit counter can step past an nLast of 0x7FFFFFFF and end the loop. An nFirst above
    // nLast sends nothing and gives 0.
    for (int64_t r = cx.nFirst; r <= cx.nLast && result == 0; ++r) {
        // File 1 takes its selector from nExtra; for other files nExtra is cleared in the context
        // itself, so the caller's value is lost.
        if (cx.nFile == 1) {
            cx.nSelector = cx.nExtra;
        } else {
            cx.nExtra = 0;
        }
        cx.nRecord = static_cast<int32_t>(r);
        BuildRecordHeader(cx, cx.bufOrd);
        ExpectReplyRecord(cx, cx.bufOrd);
        // The checksum covers offsets 0 to 6 and sits at 7, where DoCmd looks for it when n is 7.
        // A header byte changed after this line would no longer match it.
        cx.bufOrd[7] = Checksum(cx.bufOrd, 7);
        TraceRequest(cx, TraceLevel::Flow, "ExeReadDirectCommand", cx.bufOrd, 7);
        result = DoCmd(cx, link, cx.bufOrd, 7);
        // TraduccioBAL2PC is given no size, so room for the longest line is secured before it
        // writes. p goes in by address: the code below must use it as ReadRoom leaves it.
        if (result == 0 && p != nullptr && !ReadRoom(cx, &p, LineRoom(cx))) {
            TraceLine(TraceLevel::Flow, TraceKind::Error, "ExeReadDirectCommand", "No room for the record line");
            result = VANDDLL_E_INTERNAL;
        }
        if (result == 0) {
            // The translation runs even with a null p. Otherwise p moves on by the characters
            // written, so the next record's line follows directly.
            const int32_t written = TraduccioBAL2PC(cx, cx.bufResp, cx.quants, p);
            if (p != nullptr && written > 0) p += written;
        }
        TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeReadDirectCommand", "Exit Read Command");
    }
    return result;
}

int32_t ExeWriteDirectCommand(CommandContext& cx, DirectExchange& link) {
    int32_t result = 0;
    const char* t = cx.pBuffer;
    LineSplitter lines;
    while (t != nullptr && result == 0) {
        memset(cx.bufLine, 0, sizeof cx.bufLine);
        const size_t length = lines.Length(t);
        // This test keeps the copy and its terminator inside bufLine: 123 characters pass, 124 are
        // refused. Lines before this one have already been sent.
        if (length >= static_cast<size_t>(kMaxWriteLine)) {
            char text[64];
            snprintf(text, sizeof text, "Line too long: %d characters",
                     length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length));
            TraceLine(TraceLevel::Step, TraceKind::Error, "ExeWriteDirectCommand", text);
            result = VANDDLL_E_LINE_TOO_LONG;
            Report(cx, t, length, LineOutcome::Refused, result);
            break;
        }
        // The normal way out: at the end of the text the length is 0. A shorter line in the
        // middle, such as a lone CR LF, also ends the command with result 0, unreported, and the
        // lines after it are not sent.
        if (length < 5) break;
        memcpy(cx.bufLine, t, length);
        cx.bufLine[length] = '\0';
        TraceLine(TraceLevel::Step, TraceKind::InfoReceive, "ExeWriteDirectCommand", cx.bufLine);

        int32_t n = TraduccioPC2BAL(cx, cx.bufLine, length, cx.bufOrd);
        if (const int32_t refusal = RefusalCode(n)) {
            TraceRefusal(cx, n);
            result = refusal;
            Report(cx, t, length, LineOutcome::Refused, result);
            break;
        }
        if (n < 0) n = 0;  // no layout: nothing to send
        // Leaves one byte of bufOrd for the checksum at bufOrd[n].
        if (n > kOrderBufferSize - 1) n = kOrderBufferSize - 1;
        // The header goes in after the translation has filled bufOrd, and the checksum last, since
        // it covers both.
        BuildRecordHeader(cx, cx.bufOrd);
        ExpectReplyRecord(cx, cx.bufOrd);
        cx.bufOrd[n] = Checksum(cx.bufOrd, n);
        if (n != 0) {
            result = DoCmd(cx, link, cx.bufOrd, n);
            Report(cx, t, length, result == 0 ? LineOutcome::Sent : LineOutcome::Failed, result);
        } else {
            Report(cx, t, length, LineOutcome::Skipped, 0);
        }
        // File 20 takes a single line per 'Q' command; text after it is ignored.
        if (cx.nFile == 20 && cx.cCmd == 'Q') break;
        t += length;
    }
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeWriteDirectCommand", "Exit Write Command");
    return result;
}

int32_t ExeBDirectCommand(CommandContext& cx, DirectExchange& link) {
    // The header's length depends on the command, so the checksum goes at the returned n. No reply
    // record is noted: the UDP check skips the record bytes when cCmd is 'J'.
    const int n = BuildSpecialHeader(cx, cx.params->deviceType, cx.bufOrd);
    cx.bufOrd[n] = Checksum(cx.bufOrd, n);
    TraceRequest(cx, TraceLevel::Flow, "ExeBDirectCommand", cx.bufOrd, n);
    int32_t result = DoCmd(cx, link, cx.bufOrd, n);
    if (result == 0 && cx.nFile == 'J') {
        // The scale acknowledged the clear; it expects a 'j' frame that
        // carries the same value.
        cx.nRecLen = 9;
        cx.pLayout = nullptr;
        cx.cCmd = 'j';
        cx.nFile = 'j';
        // The second send decides the result: if it fails, the command gives 8 although the clear
        // was acknowledged. The context keeps the 'j' values set above.
        result = ExeBDirectNoAnswer(cx, link);
    }
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeBDirectCommand", "Exit Especial Command");
    return result;
}

// Sends the frame itself instead of through DoCmd, which would wait for a reply that never comes.
// The request is 4 bytes with the checksum at offset 4, hence the 5 bytes traced.
int32_t ExeBDirectNoAnswer(CommandContext& cx, DirectExchange& link) {
    BuildNoAnswerFrame(cx, cx.bufOrd);
    cx.bufOrd[4] = Checksum(cx.bufOrd, 4);
    TraceRequest(cx, TraceLevel::Flow, "ExeBDirectNoAnswer", cx.bufOrd, 5);
    const int m = StuffFrame(cx.bufTx, cx.bufOrd, 4);
    if (TraceWants(TraceKind::InfoReceive)) {
        char render[kFrameRenderRoom];
        RenderFrameForTrace(cx, cx.bufTx, m, render, sizeof render);
        TraceLine(TraceLevel::Step, TraceKind::InfoReceive, "ExeBDirectNoAnswer", render);
    }

    const bool sent = link.SendWithoutAnswer(cx, cx.bufTx, m);
    int32_t code;
    if (sent) {
        TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "ExeBDirectNoAnswer", "Transfer Complete");
        code = 0;
    } else {
        TraceLine(TraceLevel::Exchange, TraceKind::Error, "ExeBDirectNoAnswer", "Transfer Incomplete");
        // The same number that wridirethernet returns after a fourth NACK.
        code = 8;
    }
    char text[64];
    snprintf(text, sizeof text, "Exit Exe Command with No Answer with code %d", code);
    TraceLine(TraceLevel::Flow, TraceKind::InfoSend, "ExeBDirectNoAnswer", text);
    return code;
}

int32_t ExeLDirectLabelrCommand(CommandContext& cx, DirectExchange& link) {
    BuildLabelHeader(cx, cx.bufOrd);
    ExpectReplyRecord(cx, cx.bufOrd);
    cx.bufOrd[7] = Checksum(cx.bufOrd, 7);
    TraceRequest(cx, TraceLevel::Flow, "ExeLDirectLabelrCommand", cx.bufOrd, 7);
    const int32_t result = DoCmd(cx, link, cx.bufOrd, 7);
    // bufResp and quants hold a reply only when the exchange gave 0, so nothing is translated
    // after a failure.
    if (result == 0) TraduccioBAL2PC(cx, cx.bufResp, cx.quants, cx.pBuffer);
    TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeLDirectLabelrCommand", "Exit Label Read Command");
    return result;
}

int32_t ExeLDirectWriteCommand(CommandContext& cx, DirectExchange& link) {
    // Must come before the header is built; it is what makes the data zeros when pBuffer is null.
    memset(cx.bufOrd, 0, 124);
    const int header = BuildLabelWriteHeader(cx, cx.bufOrd);
    ExpectReplyRecord(cx, cx.bufOrd);
    const int data = cx.nFile == 47 ? 32 : 24;
    // The count is fixed by the file and no terminator is looked for: a pBuffer that is not null
    // must hold at least 32 bytes for file 47 and 24 for the others.
    if (cx.pBuffer != nullptr) memcpy(cx.bufOrd + header, cx.pBuffer, static_cast<size_t>(data));
    const int n = header + data;
    cx.bufOrd[n] = Checksum(cx.bufOrd, n);
    return DoCmd(cx, link, cx.bufOrd, n);
}

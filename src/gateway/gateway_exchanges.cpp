// SPDX-License-Identifier: MIT
#include "gateway/gateway_exchanges.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "core/link_settings.h"
#include "core/read_area.h"
#include "gateway/gateway_codec.h"
#include "gateway/gateway_link.h"
#include "link/comm_port.h"
#include "records/translation.h"
#include "trace/trace.h"

namespace {

// A fourth NAK or bad record frame ends a read.
constexpr uint32_t kMaxNacks = 3;
constexpr uint32_t kMaxBadFrames = 3;

uint64_t DeadlineFrom(CCommPort& port) {
    return port.clock().nowMs() + static_cast<uint64_t>(port.portParams->timeoutMs < 0 ? 0 : port.portParams->timeoutMs);
}

// Whether the record line of a frame is the one a read takes next, its
// taken-th: the box sends the records of the range in order, a PLU read with
// a selector of 90 or more sub-records 0 to selector - 90 of each. A line
// names its record from offset 5, in as many digits as its layout gives (the
// picture files keep the last two), so the comparison is made in those
// digits. A line without a number there is not judged.
enum class LineOrder { Due, BeyondTheRange, OutOfSequence };

LineOrder NextRecordLine(const CommandContext& cx, const uint8_t* line, int length, uint32_t taken) {
    const int64_t perRecord = cx.nFile == 1 && cx.nSelector >= 90 ? cx.nSelector - 89 : 1;
    const int64_t lines = (static_cast<int64_t>(cx.nLast) - cx.nFirst + 1) * perRecord;
    if (static_cast<int64_t>(taken) >= lines) return LineOrder::BeyondTheRange;
    uint64_t number = 0, modulus = 1;
    int at = 5;
    for (; at < length && at < 5 + 9 && line[at] >= '0' && line[at] <= '9'; ++at) {
        number = number * 10 + static_cast<uint64_t>(line[at] - '0');
        modulus *= 10;
    }
    if (at == 5) return LineOrder::Due;
    const uint64_t expected = static_cast<uint64_t>(cx.nFirst + static_cast<int64_t>(taken) / perRecord);
    return number == expected % modulus ? LineOrder::Due : LineOrder::OutOfSequence;
}

}  // namespace

int32_t wrimodr(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length) {
    const char* F = "wrimodr";
    int32_t result = GatewaySetUp(port, F, true);
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    cx.nTimeouts = 0;
    // The record frame under way; one longer than bufResp is kept no further.
    constexpr int kFrameRoom = kRxBufferSize - 1;
    bool send = true;
    bool done = result != VANDDLL_OK;
    bool endMark = false;
    bool overflow = false;
    int state = 0;
    int count = 0;
    uint64_t deadline = 0;
    char* start = cx.pBuffer;
    char* out = start;
    uint32_t taken = 0;  // lines appended by this attempt

    while (!done) {
        if (send) {
            // The box starts the read over for every request it gets, so the
            // records of an earlier attempt come again: they replace what
            // that attempt appended rather than run past the caller's buffer.
            if (out != start) {
                out = start;
                *out = '\0';
                cx.pBuffer = start;
            }
            taken = 0;
            SendToBox(cx, port, frame, length, F);
            send = false;
            deadline = DeadlineFrom(port);
        }
        const WaitOutcome next =
            JudgeWait(cx, WaitForBox(cx, port, deadline, F), F, F, "RequestACK Exit Event", &cx.nTimeouts, &result);
        if (next == WaitOutcome::Done) break;
        if (next == WaitOutcome::Resend) {
            send = true;
            continue;
        }
        uint8_t b;
        while (!done && TakeFromRing(cx, &b)) {
            if (b == kNak) {
                if (++cx.nNacks > kMaxNacks) {
                    result = VANDDLL_E_REFUSED;
                    done = true;
                    break;
                }
                send = true;
                endMark = false;
                state = 0;
                continue;
            }
            if (state == 0) {
                if (b == kAck) {
                    state = 1;
                    endMark = false;
                    deadline = DeadlineFrom(port);
                }
            } else if (state == 1) {
                if (b == kStx) {
                    state = 2;
                    count = 0;
                    overflow = false;
                }
            } else if (b == kStx) {
                // No frame holds an STX: the one under way was cut off before
                // its ETX (its attempt timed out), and a new one begins.
                count = 0;
                overflow = false;
                endMark = false;
            } else if (b != kEtx) {
                if (count < kFrameRoom) {
                    cx.bufResp[count++] = b;
                } else {
                    overflow = true;
                }
                if (b == kEot) endMark = true;
            } else {
                // A whole record frame: the line, CR LF and two check digits.
                cx.bufResp[count] = 0;
                if (TraceKindEnabled(TraceKind::InfoSend)) {
                    char text[kRxBufferSize + 32];
                    std::snprintf(text, sizeof text, "buffer rebut %s", reinterpret_cast<const char*>(cx.bufResp));
                    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, F, text);
                }
                // A record line no layout makes (longer than any) would not fit
                // what the caller's buffer is sized for: it is a bad frame too.
                const bool good = !overflow && count >= 4 && count - 2 <= kMaxLineChars &&
                                  VandCheckDigitsOk(cx.bufResp, 0, count - 5, count - 2);
                state = 1;
                const LineOrder order =
                    good && !endMark ? NextRecordLine(cx, cx.bufResp, count - 4, taken) : LineOrder::Due;
                if (order == LineOrder::OutOfSequence) {
                    // An answer of an earlier attempt, come late, or one come
                    // twice: the box waits for the ACK of another frame, which
                    // may follow in what is waiting, and an ACK now would
                    // make it pass over a record.
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Record frame out of sequence ignored");
                    continue;
                }
                // Whatever waits behind a frame that is answered came before
                // the answer: it is dropped.
                EmptyRing(cx);
                if (!good) {
                    if (++cx.nBadChecksums > kMaxBadFrames) {
                        result = VANDDLL_E_CHECKSUM;
                        done = true;
                        break;
                    }
                    AnswerBox(port, kNak, F);
                    continue;
                }
                AnswerBox(port, kAck, F);
                deadline = DeadlineFrom(port);
                if (endMark) {
                    result = VANDDLL_OK;
                    done = true;
                    break;
                }
                const int line = count - 2;
                VandFieldsToAnsi(cx, reinterpret_cast<char*>(cx.bufResp), line);
                if (order == LineOrder::BeyondTheRange) {
                    // More than the range asked for: answered, so the box goes
                    // on to its end, and not kept.
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Record beyond the range dropped");
                } else if (out != nullptr && !ReadRoom(cx, &out, static_cast<size_t>(line), &start)) {
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Record dropped: no room left");
                } else if (out != nullptr) {
                    std::memcpy(out, cx.bufResp, static_cast<size_t>(line));
                    out += line;
                    *out = '\0';
                    cx.pBuffer = out;
                }
                ++taken;
            }
        }
    }
    TraceExit(F, "Exit Wrimodr with code %d", result);
    return result;
}

namespace {

constexpr int kShortestLine = 5;

// The next line of a write text: its length before the line end, and the
// length of that end (CR LF, a lone CR or LF, or none at the end of the text).
int LineAt(const char* t, int* endLength) {
    int n = 0;
    while (t[n] != '\0' && t[n] != '\r' && t[n] != '\n') ++n;
    if (t[n] == '\r' && t[n + 1] == '\n') {
        *endLength = 2;
    } else {
        *endLength = t[n] == '\0' ? 0 : 1;
    }
    return n;
}

}  // namespace

int32_t wrimodw(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length) {
    const char* F = "wrimodw";
    int32_t result = GatewaySetUp(port, F, true);
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    uint32_t timeouts = 0;
    uint8_t record[kOrderBufferSize];
    const uint8_t* current = frame;
    int currentLength = length;
    bool send = true;
    bool ackSeen = false;
    bool done = result != VANDDLL_OK;
    int state = 0;
    uint64_t deadline = 0;
    const char* text = cx.pBuffer != nullptr ? cx.pBuffer : "";
    // The line whose record frame is out: the box's next ACK takes it.
    const char* pending = nullptr;
    size_t pendingLength = 0;
    int32_t refused = 0;  // the code of a line not sent, which ended the write

    while (!done) {
        if (send) {
            SendToBox(cx, port, current, currentLength, F);
            send = false;
            deadline = DeadlineFrom(port);
        }
        const WaitOutcome next =
            JudgeWait(cx, WaitForBox(cx, port, deadline, F), F, F, "wrimodw Exit Event", &timeouts, &result);
        if (next == WaitOutcome::Done) break;
        if (next == WaitOutcome::Resend) {
            if (!ackSeen) {
                current = frame;
                currentLength = length;
            }
            send = true;
            continue;
        }
        uint8_t b;
        while (!done && TakeFromRing(cx, &b)) {
            if (b != kAck) continue;
            if (pending != nullptr && cx.lineObserver != nullptr) {
                cx.lineObserver->OnLine(pending, pendingLength, LineOutcome::Sent, VANDDLL_OK);
            }
            pending = nullptr;
            if (state == 2) {
                result = VANDDLL_OK;
                done = true;
                break;
            }
            ackSeen = true;
            int endLength = 0;
            const int n = LineAt(text, &endLength);
            char line[64];
            std::snprintf(line, sizeof line, "Valor de lgt %d", n);
            TraceLine(TraceLevel::Exchange, TraceKind::InfoReceive, F, line);
            // A line of fewer than 5 characters, its end included, ends the
            // command as it does on a Direct line: no record is that short,
            // and the box would refuse it until the time-outs ran out.
            const bool sendable = n + endLength >= kShortestLine && n < kMaxVandRecordLine;
            // A line the Direct write would refuse (a field that does not
            // fit, a line cut short) is not the box's to judge either: the
            // write ends there, as at a line too long, with its code.
            const int32_t refusal = sendable ? RefusalCode(CheckWriteLine(cx, text, static_cast<size_t>(n))) : 0;
            if (sendable && refusal == 0) {
                currentLength = BuildVandRecordFrame(cx, record, text, n, "\r\n");
                pending = text;
                pendingLength = static_cast<size_t>(n + endLength);
                text += n + endLength;
                state = 0;
            } else {
                if (refusal != 0) {
                    std::snprintf(line, sizeof line, "Line refused with code %d", refusal);
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, line);
                    if (cx.lineObserver != nullptr) {
                        cx.lineObserver->OnLine(text, static_cast<size_t>(n + endLength), LineOutcome::Refused,
                                                refusal);
                    }
                    refused = refusal;
                } else if (n >= kMaxVandRecordLine) {
                    std::snprintf(line, sizeof line, "Line too long: %d characters", n);
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, line);
                    if (cx.lineObserver != nullptr) {
                        cx.lineObserver->OnLine(text, static_cast<size_t>(n + endLength), LineOutcome::Refused,
                                                VANDDLL_E_LINE_TOO_LONG);
                    }
                }
                currentLength = BuildVandEndFrame(record);
                state = 2;
                timeouts = 0;
            }
            current = record;
            send = true;
            break;  // the frame goes out before anything more is taken
        }
    }
    if (pending != nullptr && result != VANDDLL_OK && cx.lineObserver != nullptr) {
        cx.lineObserver->OnLine(pending, pendingLength, LineOutcome::Failed, result);
    }
    if (refused != 0) result = refused;
    TraceExit(F, "Exit Wrimodw with code %d", result);
    return result;
}

int32_t wrinomod(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length, bool specialFrame,
                 char* answer) {
    const char* F = "wrinomod";
    int32_t result = GatewaySetUp(port, F, true);
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    cx.nTimeouts = 0;
    EmptyRing(cx);
    const bool password = cx.cCmd == 'J' && cx.nFile == 'O';
    // The password frame shows neither the password nor the check digits
    // that give it away.
    bool mask[kOrderBufferSize] = {};
    if (password) {
        for (int i = 7; i < 15 && i < kOrderBufferSize; ++i) mask[i] = true;
    }
    int collected = 0;
    if (answer != nullptr) answer[0] = '\0';
    bool send = true;
    bool done = result != VANDDLL_OK;
    uint64_t deadline = 0;

    while (!done) {
        if (send) {
            SendToBox(cx, port, frame, length, F, password ? mask : nullptr);
            send = false;
            deadline = DeadlineFrom(port);
        }
        const WaitOutcome next =
            JudgeWait(cx, WaitForBox(cx, port, deadline, F), F, F, "WriNoMod Exit Event", &cx.nTimeouts, &result);
        if (next == WaitOutcome::Done) break;
        if (next == WaitOutcome::Resend) {
            send = true;
            continue;
        }
        uint8_t b;
        while (!done && TakeFromRing(cx, &b)) {
            if (specialFrame) {
                if (b == kStx) {
                    result = VANDDLL_OK;
                    done = true;
                }
            } else if (b == kEtx || b == kEot) {
                result = VANDDLL_OK;
                done = true;
            } else if (b >= 0x20 && b < 0x7F && answer != nullptr && collected < kMaxVandAnswerText) {
                answer[collected++] = static_cast<char>(b);
                answer[collected] = '\0';
            }
        }
    }
    TraceExit(F, "Exit WriNoMod with code %d", result);
    return result;
}

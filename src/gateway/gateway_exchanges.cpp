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

// A fourth NAK or bad record frame ends a read; a fourth refusal or
// repeated answer of one frame ends a write.
constexpr uint32_t kMaxNacks = 3;
constexpr uint32_t kMaxBadFrames = 3;
// A fourth line for another scale ends a read; so does a fourth record past
// the range, which would otherwise keep the read going for as long as the
// box sends them.
constexpr uint32_t kMaxOtherScale = 3;
constexpr uint32_t kMaxBeyondTheRange = 3;

uint64_t DeadlineFrom(CCommPort& port) {
    return port.clock().nowMs() + static_cast<uint64_t>(port.portParams->timeoutMs < 0 ? 0 : port.portParams->timeoutMs);
}

// Whether the record line of a frame is the one a read takes next, its
// taken-th: the box sends the records of the range in order, a PLU read with
// a selector of 90 or more sub-records 0 to selector - 90 of each. A line
// names its scale in two digits from offset 2 and its record from offset 5,
// in as many digits as its layout gives (the picture files keep the last
// two), so the comparison is made in those digits. A line without a number
// there is not judged by it.
enum class LineOrder { Due, BeyondTheRange, OutOfSequence, OtherScale };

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
    const uint64_t expected = static_cast<uint64_t>(cx.nFirst + static_cast<int64_t>(taken) / perRecord);
    if (at != 5 && number != expected % modulus) return LineOrder::OutOfSequence;
    auto digit = [&](int i) { return i < length && line[i] >= '0' && line[i] <= '9'; };
    if (digit(2) && digit(3) && (line[2] - '0') * 10 + (line[3] - '0') != cx.nScale % 100) return LineOrder::OtherScale;
    return LineOrder::Due;
}

}  // namespace

int32_t wrimodr(CommandContext& cx, CCommPort& port, const uint8_t* frame, int length) {
    const char* F = "wrimodr";
    int32_t result = GatewaySetUp(port, F, true);
    cx.nNacks = 0;
    cx.nBadChecksums = 0;
    cx.nTimeouts = 0;
    cx.nBadReplies = 0;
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
    uint32_t otherScale = 0, beyond = 0;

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
            // Its answer starts with an ACK: a frame before it is what an
            // earlier attempt brought, come late (its end frame would end
            // this read before its first record).
            state = 0;
            endMark = false;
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
                if (order == LineOrder::BeyondTheRange && ++beyond > kMaxBeyondTheRange) {
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Records go on past the range");
                    result = VANDDLL_E_OTHER_REQUEST;
                    done = true;
                    break;
                }
                if (order == LineOrder::OtherScale) {
                    ++cx.nBadReplies;
                    if (++otherScale > kMaxOtherScale) {
                        result = VANDDLL_E_OTHER_SCALE;
                        done = true;
                        break;
                    }
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Record line of another scale refused");
                }
                // Whatever waits behind a frame that is answered came before
                // the answer: it is dropped.
                EmptyRing(cx);
                if (order == LineOrder::OtherScale) {
                    AnswerBox(port, kNak, F);
                    continue;
                }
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
                // The line goes on with its CR LF; the text fields end before
                // them, however short the box made the line.
                const int line = count - 2;
                VandFieldsToAnsi(cx, reinterpret_cast<char*>(cx.bufResp), line - 2);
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
    cx.nBadReplies = 0;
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
    // The line whose record frame is out: only the box's answer to that
    // frame takes it.
    const char* pending = nullptr;
    size_t pendingLength = 0;
    LineOutcome pendingOutcome = LineOutcome::Sent;
    int32_t refused = 0;  // the code of a line not sent, which ended the write
    // Refusals and repeated answers of the frame that is out.
    uint32_t refusals = 0, repeats = 0;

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
        uint8_t answer = 0;
        while (answer == 0 && TakeFromRing(cx, &answer))
            if (answer != kAck && answer != kNak) answer = 0;
        if (answer == 0) continue;
        // An ACK names no frame: one that comes twice, or behind a NAK, may be
        // the late answer of an earlier frame, and which frame the box took
        // can no longer be told. The frame goes out again.
        if (AnswerRepeated(cx, port, F)) {
            ++cx.nBadReplies;
            if (++repeats > kMaxNacks) {
                result = VANDDLL_E_OTHER_REQUEST;
                break;
            }
            TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Answer came twice: frame sent again");
            send = true;
            continue;
        }
        if (answer == kNak) {
            ++cx.nNacks;
            if (++refusals > kMaxNacks) {
                result = VANDDLL_E_REFUSED;
                break;
            }
            TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Frame refused: sent again");
            send = true;
            continue;
        }
        refusals = 0;
        repeats = 0;
        if (pending != nullptr && cx.lineObserver != nullptr) {
            cx.lineObserver->OnLine(pending, pendingLength, pendingOutcome, VANDDLL_OK);
        }
        pending = nullptr;
        if (state == 2) {
            result = VANDDLL_OK;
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
        // A line the Direct write would refuse (a field that does not fit, a
        // line cut short) is not the box's to judge either: the write ends
        // there, as at a line too long, with its code.
        const int32_t refusal = sendable ? RefusalCode(CheckWriteLine(cx, text, static_cast<size_t>(n))) : 0;
        if (sendable && refusal == 0) {
            currentLength = BuildVandRecordFrame(cx, record, text, n, "\r\n");
            pending = text;
            // A line for another mode, scale or record range goes to the box
            // as ever, and the scale passes it over as a Direct write leaves
            // it out: it stores nothing, so it is not reported sent. (Without
            // a layout a line is not judged, here as there.)
            const bool passedOver = cx.pLayout != nullptr && !LineForCommand(cx, text, static_cast<size_t>(n));
            pendingOutcome = passedOver ? LineOutcome::Skipped : LineOutcome::Sent;
            pendingLength = static_cast<size_t>(n + endLength);
            text += n + endLength;
            state = 0;
        } else {
            if (refusal != 0) {
                std::snprintf(line, sizeof line, "Line refused with code %d", refusal);
                TraceLine(TraceLevel::Exchange, TraceKind::Error, F, line);
                if (cx.lineObserver != nullptr) {
                    cx.lineObserver->OnLine(text, static_cast<size_t>(n + endLength), LineOutcome::Refused, refusal);
                }
                refused = refusal;
            } else if (n >= kMaxVandRecordLine) {
                std::snprintf(line, sizeof line, "Line too long: %d characters", n);
                TraceLine(TraceLevel::Exchange, TraceKind::Error, F, line);
                if (cx.lineObserver != nullptr) {
                    cx.lineObserver->OnLine(text, static_cast<size_t>(n + endLength), LineOutcome::Refused,
                                            VANDDLL_E_LINE_TOO_LONG);
                }
                // The lines from here on never went out: the call says so,
                // as a Direct write does.
                refused = VANDDLL_E_LINE_TOO_LONG;
            }
            currentLength = BuildVandEndFrame(record);
            state = 2;
            timeouts = 0;
        }
        current = record;
        send = true;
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
    cx.nBadReplies = 0;
    EmptyRing(cx);
    const bool password = cx.cCmd == 'J' && cx.nFile == 'O';
    // A label or logo write is answered by a lone ETX: one that ends a frame
    // is another command's answer.
    const bool labelWrite = !specialFrame && length > 2 && frame[2] == 'L';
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
    // A frame of the box under way: a special command's answer is judged
    // whole, by the command letter and the scale it names.
    constexpr int kAnswerRoom = 16;
    uint8_t body[kAnswerRoom];
    int bodyLength = -1;  // -1: outside a frame
    uint32_t otherScale = 0, otherFrame = 0;

    while (!done) {
        if (send) {
            SendToBox(cx, port, frame, length, F, password ? mask : nullptr);
            send = false;
            bodyLength = -1;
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
        while (!done && !send && TakeFromRing(cx, &b)) {
            if (b == kNak) {
                // The box did not carry the command out (no frame of it holds
                // a NAK: one under way was cut off).
                bodyLength = -1;
                if (++cx.nNacks > kMaxNacks) {
                    result = VANDDLL_E_REFUSED;
                    done = true;
                } else {
                    TraceLine(TraceLevel::Exchange, TraceKind::Error, F, "Frame refused: sent again");
                    send = true;
                }
                continue;
            }
            if (specialFrame || labelWrite) {
                if (b == kStx) {
                    bodyLength = 0;
                } else if (bodyLength >= 0 && b != kEtx) {
                    if (bodyLength < kAnswerRoom) body[bodyLength] = b;
                    ++bodyLength;
                } else if (b == kEtx && bodyLength >= 0) {
                    const SpecialAnswer verdict = specialFrame && bodyLength <= kAnswerRoom
                                                      ? JudgeSpecialAnswer(frame, length, cx.cMode, body, bodyLength)
                                                      : SpecialAnswer::OtherFrame;
                    bodyLength = -1;
                    if (verdict == SpecialAnswer::Ours) {
                        result = VANDDLL_OK;
                        done = true;
                    } else if (verdict == SpecialAnswer::Spoiled) {
                        if (++cx.nBadChecksums > kMaxBadFrames) {
                            result = VANDDLL_E_CHECKSUM;
                            done = true;
                        } else {
                            send = true;
                        }
                    } else {
                        // Come late from an earlier command, or for a scale this
                        // command was not sent to: not its answer.
                        ++cx.nBadReplies;
                        const bool scale = verdict == SpecialAnswer::OtherScale;
                        TraceLine(TraceLevel::Exchange, TraceKind::Error, F,
                                  scale ? "Answer for another scale ignored" : "Answer of another command ignored");
                        if (++(scale ? otherScale : otherFrame) > kMaxNacks) {
                            result = scale ? VANDDLL_E_OTHER_SCALE : VANDDLL_E_OTHER_REQUEST;
                            done = true;
                        }
                    }
                } else if (b == kEtx || b == kEot) {
                    if (labelWrite) {
                        result = VANDDLL_OK;
                        done = true;
                    }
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

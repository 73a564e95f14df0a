// SPDX-License-Identifier: MIT
// What the gateway box answers to each frame and control byte: record reads
// and writes, special commands, label and logo transfers, the line frames.
#include <algorithm>
#include <cctype>

#include "vandsim/gateway_box.h"
#include "vandsim/record_line.h"
#include "vandsim/scale_files.h"
#include "vandsim/seed.h"

namespace vandsim {

using namespace gateway;

namespace {

// Frame bodies (the bytes between STX and ETX), check digits included.
constexpr size_t kRequestBody = 25;  // '2' or '3' mode ' ' scale file first last selector check
constexpr size_t kPasswordBody = 14;  // 'B' 'O' 'S' ' ' scale password check
constexpr size_t kSpecialBody = 15;  // 'B' code "C10400" scale(S) scale(T) value check
constexpr size_t kLabelHead = 14;    // 'B' 'K'/'L' mode ' ' scale file '0' block record "00"
constexpr size_t kLineBody = 8;      // "E0000" letter check

constexpr unsigned kPluFile = 1;
constexpr unsigned kPluSubRecords = 90;  // a PLU selector from 90 on asks for sub-records 0 to selector - 90
constexpr unsigned kEpromFile = 200;

bool digitsAt(const Bytes& body, size_t at, size_t n, unsigned& value) {
    if (at + n > body.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (body[i] < '0' || body[i] > '9') return false;
        value = value * 10 + (body[i] - '0');
    }
    return true;
}

bool checkDigitsMatch(const uint8_t* data, size_t n, const uint8_t* digits) {
    const std::string expected = checkDigits(data, n);
    return digits[0] == uint8_t(expected[0]) && digits[1] == uint8_t(expected[1]);
}

// The file of a two-character file field. The library sends the PLU file as
// "22", and the EPROM area (200) cut to "20" with scale 0.
unsigned fileOf(unsigned field, unsigned scale) {
    if (field == 22) return kPluFile;
    if (field == 20 && scale == 0) return kEpromFile;
    return field;
}

Bytes recordFrame(const std::string& line) {
    Bytes frame{kStx};
    frame.insert(frame.end(), line.begin(), line.end());
    frame.push_back(kCr);
    frame.push_back(kLf);
    const std::string check = checkDigits(line);
    frame.insert(frame.end(), check.begin(), check.end());
    frame.push_back(kEtx);
    return frame;
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text of a label or logo frame: hexadecimal digits, two per byte, when
// it is nothing else; the bytes as they stand otherwise.
Bytes labelData(const Bytes& text) {
    const bool hex = !text.empty() && text.size() % 2 == 0 &&
                     std::all_of(text.begin(), text.end(), [](uint8_t c) { return hexValue(c) >= 0; });
    if (!hex) return text;
    Bytes data;
    for (size_t i = 0; i < text.size(); i += 2)
        data.push_back(static_cast<uint8_t>(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
    return data;
}

}  // namespace

GatewayBox::Answer GatewayBox::refuse() {
    ++counters_.refusals;
    Answer a;
    a.kind = Answer::Kind::Control;
    a.lead = {kNak};
    return a;
}

GatewayBox::Answer GatewayBox::ack() {
    Answer a;
    a.kind = Answer::Kind::Control;
    a.lead = {kAck};
    return a;
}

GatewayBox::Answer GatewayBox::handleControl(uint8_t b) {
    if (b == kEnq) return ack();
    if (phase_ != Phase::Reading) return {};  // an ACK or NAK with no read under way
    if (b == kAck) {
        if (read_.end) {
            phase_ = Phase::Idle;
            return {};
        }
        nextRecordFrame();
    } else if (++read_.naks > kMaxResends) {
        phase_ = Phase::Idle;  // the PC sends its request again if it still wants the records
        return {};
    } else {
        ++counters_.resent;
    }
    Answer a;
    a.kind = Answer::Kind::Frame;
    a.frame = read_.frame;
    a.checked = true;
    return a;
}

GatewayBox::Answer GatewayBox::handleFrame(const Bytes& body) {
    // A record frame: a line, CR LF, and check digits over the line alone.
    const size_t n = body.size();
    if (n >= 4 && body[n - 4] == kCr && body[n - 3] == kLf) {
        if (!checkDigitsMatch(body.data(), n - 4, body.data() + n - 2)) {
            ++counters_.badCheckDigits;
            return refuse();
        }
        return handleLine(std::string(body.begin(), body.end() - 4));
    }
    // Any other frame starts a new exchange.
    phase_ = Phase::Idle;
    if (n < 3 || !checkDigitsMatch(body.data(), n - 2, body.data() + n - 2)) {
        if (n < 3) ++counters_.malformed;
        else ++counters_.badCheckDigits;
        return refuse();
    }
    switch (body[0]) {
    case '2':
    case '3': return handleRequest(body);
    case 'B': return n >= 2 && (body[1] == 'K' || body[1] == 'L') ? handleLabel(body) : handleSpecial(body);
    case 'E': return handleLineFrame(body);
    default: ++counters_.malformed; return refuse();
    }
}

GatewayBox::Answer GatewayBox::handleRequest(const Bytes& body) {
    Request r;
    unsigned field = 0;
    r.mode = body.size() > 1 ? static_cast<char>(body[1]) : '\0';
    const bool ok = body.size() == kRequestBody && (r.mode == 'S' || r.mode == 'T') && body[2] == ' ' &&
                    digitsAt(body, 3, 2, r.scale) && digitsAt(body, 5, 2, field) && digitsAt(body, 7, 6, r.first) &&
                    digitsAt(body, 13, 6, r.last) && digitsAt(body, 19, 4, r.selector) && r.first <= r.last;
    if (!ok) {
        ++counters_.malformed;
        return refuse();
    }
    r.file = fileOf(field, r.scale);
    if (r.file == kEpromFile) {
        r.target = engine_.scales().front();  // whatever scale is there answers for the EPROM area
    } else if (onLine(r.scale)) {
        r.target = r.scale;
    } else {
        return refuse();
    }
    const FileInfo* info = findFile(r.file);
    if (info == nullptr || r.first >= info->capacity || !hasGatewayLine(r.file)) return refuse();
    const bool subRecords = r.file == kPluFile && r.selector >= kPluSubRecords;
    if ((subRecords ? r.selector - kPluSubRecords : r.selector) > 0xFF) return refuse();

    if (body[0] == '3') {
        write_ = r;
        phase_ = Phase::Writing;
        return ack();
    }
    read_ = Read{};
    read_.request = r;
    read_.request.last = std::min(r.last, info->capacity - 1);
    if (pastRange_ != nullptr) {
        read_.pastEndless = pastRange_->value == 0;
        read_.pastLeft = pastRange_->value;
    }
    read_.record = r.first;
    read_.subFirst = subRecords ? 0 : r.selector;
    read_.subLast = subRecords ? r.selector - kPluSubRecords : r.selector;
    read_.sub = read_.subFirst;
    phase_ = Phase::Reading;
    nextRecordFrame();
    Answer a = ack();
    a.kind = Answer::Kind::Frame;
    a.frame = read_.frame;
    a.checked = true;
    return a;
}

// Builds the frame of the next record of the read, or the end frame, and
// moves the read on past it.
void GatewayBox::nextRecordFrame() {
    Read& r = read_;
    r.naks = 0;
    // Past the range: the records that follow, as many as the fault says
    // (each record read as the scale holds it, zeros past the file's end).
    const bool goOn = r.record > r.request.last && (r.pastEndless || r.pastLeft > 0);
    if (goOn && !r.pastEndless) --r.pastLeft;
    if (r.record > r.request.last && !goOn) {
        r.frame = recordFrame(std::string(1, char(kEot)));
        r.end = true;
        return;
    }
    const Request& q = r.request;
    const Bytes data = engine_.record(q.target, q.file, r.record, r.sub);
    std::string line;
    formatGatewayLine(q.file, {q.mode, q.scale, r.record, r.sub}, data, line);
    r.frame = recordFrame(line);
    if (++r.sub > r.subLast) {
        r.sub = r.subFirst;
        ++r.record;
    }
}

GatewayBox::Answer GatewayBox::handleLine(const std::string& line) {
    if (line == std::string(1, char(kEot))) {
        // The end of a write; also the end frame sent again after its ACK was lost.
        phase_ = Phase::Idle;
        return ack();
    }
    if (phase_ != Phase::Writing) return refuse();
    const Request& w = write_;
    SeedRecord rec;
    std::string error;
    if (!parseGatewayLine(w.file, line, rec, error)) {
        ++counters_.malformed;
        return refuse();
    }
    // As a scale's own write does, lines meant for another command are passed over.
    if (line[0] != w.mode || rec.scale != w.scale % 100 || rec.record < w.first || rec.record > w.last) {
        ++counters_.linesSkipped;
        return ack();
    }
    const unsigned selector = w.file == kPluFile ? rec.selector : w.selector;
    Bytes stored = engine_.record(w.target, w.file, rec.record, selector);
    if (stored.size() != rec.data.size()) return refuse();  // beyond the file's capacity
    const std::vector<bool> covered = gatewayLineCoverage(w.file, stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        if (covered[i]) stored[i] = rec.data[i];
    if (!engine_.putRecord(w.target, w.file, rec.record, stored, selector)) return refuse();
    ++counters_.linesStored;
    return ack();
}

GatewayBox::Answer GatewayBox::handleSpecial(const Bytes& body) {
    const uint8_t code = body.size() > 1 ? body[1] : 0;
    unsigned scale = 0;
    std::string password;
    unsigned value = 0;
    if (code == 'O') {
        if (body.size() != kPasswordBody || body[2] != 'S' || body[3] != ' ' || !digitsAt(body, 4, 2, scale)) {
            ++counters_.malformed;
            return refuse();
        }
        password.assign(body.begin() + 6, body.begin() + 12);
    } else if (code == 'H' || code == 'J' || code == 'j') {
        unsigned sScale = 0, tScale = 0;
        const bool ok = body.size() == kSpecialBody && std::equal(body.begin() + 2, body.begin() + 8, "C10400") &&
                        digitsAt(body, 8, 2, sScale) && digitsAt(body, 10, 2, tScale) && digitsAt(body, 12, 1, value) &&
                        (sScale == 0 || tScale == 0);
        if (!ok) {
            ++counters_.malformed;
            return code == 'j' ? Answer{} : refuse();
        }
        scale = sScale != 0 ? sScale : tScale;
    } else {
        ++counters_.malformed;
        return refuse();
    }
    const std::vector<unsigned> scales = addressed(scale);
    if (scales.empty()) return code == 'j' ? Answer{} : refuse();
    for (unsigned s : scales) {
        ScaleStatus& st = status_[s];
        switch (code) {
        case 'O': st.password = password; break;
        case 'H':
            st.blocked = true;
            ++st.blockCount;
            break;
        case 'J':
            ++st.clearCount;
            st.lastClearValue = static_cast<int>(value);
            break;
        default:
            ++st.confirmCount;
            st.lastConfirmValue = static_cast<int>(value);
            break;
        }
    }
    if (code == 'j') return {};
    // A short frame naming the command and the scale, by which the PC tells
    // its own answer from a late one.
    std::string text = "b";
    text += static_cast<char>(code);
    text += static_cast<char>('0' + scale / 10);
    text += static_cast<char>('0' + scale % 10);
    Answer a;
    a.kind = Answer::Kind::Frame;
    a.frame.push_back(kStx);
    a.frame.insert(a.frame.end(), text.begin(), text.end());
    const std::string check = checkDigits(text);
    a.frame.insert(a.frame.end(), check.begin(), check.end());
    a.frame.push_back(kEtx);
    a.checked = true;
    return a;
}

GatewayBox::Answer GatewayBox::handleLabel(const Bytes& body) {
    Request r;
    unsigned field = 0, block = 0, spare = 0, spare2 = 0;
    r.mode = body.size() > 2 ? static_cast<char>(body[2]) : '\0';
    const bool isRead = body[1] == 'K';
    const bool ok = body.size() >= kLabelHead + 2 && (!isRead || body.size() == kLabelHead + 2) &&
                    (r.mode == 'S' || r.mode == 'T') && body[3] == ' ' && digitsAt(body, 4, 2, r.scale) &&
                    digitsAt(body, 6, 2, field) && digitsAt(body, 8, 1, spare) && digitsAt(body, 9, 1, block) &&
                    digitsAt(body, 10, 2, r.first) && digitsAt(body, 12, 2, spare2);
    if (!ok) {
        ++counters_.malformed;
        return refuse();
    }
    r.file = fileOf(field, r.scale);
    // The picture files count their records in blocks of 100; for every other
    // file the digit names the record's selector (a label number).
    if (r.file == 38 || r.file == 39) {
        r.first += block * 100;
    } else {
        r.selector = block;
    }
    const FileInfo* info = findFile(r.file);
    if (!onLine(r.scale) || info == nullptr || r.first >= info->capacity) return refuse();
    Bytes data = engine_.record(r.scale, r.file, r.first, r.selector);

    Answer a;
    a.kind = Answer::Kind::Frame;
    if (isRead) {
        std::string line;
        if (!formatGatewayLine(r.file, {r.mode, r.scale, r.first, r.selector}, data, line)) return refuse();
        a.frame.push_back(kStx);
        a.frame.insert(a.frame.end(), line.begin(), line.end());
        a.frame.push_back(kEtx);
        return a;
    }
    const Bytes written = labelData(Bytes(body.begin() + kLabelHead, body.end() - 2));
    if (written.empty() || written.size() > data.size()) {
        ++counters_.malformed;
        return refuse();
    }
    std::copy(written.begin(), written.end(), data.begin());
    if (!engine_.putRecord(r.scale, r.file, r.first, data, r.selector)) return refuse();
    ++counters_.linesStored;
    a.frame.push_back(kEtx);
    return a;
}

GatewayBox::Answer GatewayBox::handleLineFrame(const Bytes& body) {
    if (body.size() != kLineBody || !std::equal(body.begin(), body.begin() + 5, "E0000")) {
        ++counters_.malformed;
        return refuse();
    }
    const uint8_t letter = body[5];
    if (letter >= 'P' && letter < 'P' + kLines) {
        selectedLine_ = letter - 'P' + 1u;
        return ack();
    }
    if (letter != 'a') {
        ++counters_.malformed;
        return refuse();
    }
    Answer a;
    a.kind = Answer::Kind::Analysis;
    const std::string text = analysisLocked();
    a.frame = {kCr, kLf};
    a.frame.insert(a.frame.end(), text.begin(), text.end());
    a.frame.push_back(kEot);
    return a;
}

}  // namespace vandsim

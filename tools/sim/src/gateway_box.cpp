// SPDX-License-Identifier: MIT
// The gateway box's input, faults, frame log and line layout; the answers to
// each frame are in gateway_exchanges.cpp.
#include "vandsim/gateway_box.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vandsim {

using namespace gateway;

namespace {

// Junk between frames: no control byte of the protocol among them.
const Bytes kGarbage = {0x00, 0x55, 0x7C, 0x41, 0xFF};

// The six password characters of an 'O' frame body.
constexpr size_t kPasswordAt = 6;
constexpr size_t kPasswordLength = 6;

bool isPasswordFrame(const Bytes& body) { return body.size() > kPasswordAt && body[0] == 'B' && body[1] == 'O'; }

}  // namespace

GatewayBox::GatewayBox(Engine& engine) : engine_(engine) {}

GatewayBox::~GatewayBox() = default;

bool GatewayBox::placeScale(unsigned line, unsigned scale) {
    if (line < 1 || line > kLines || scale < 1 || scale > kMaxScale || !engine_.serves(scale)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    placed_[scale] = line;
    return true;
}

unsigned GatewayBox::lineOfLocked(unsigned scale) const {
    if (scale < 1 || scale > kMaxScale || !engine_.serves(scale)) return 0;
    const auto found = placed_.find(scale);
    return found != placed_.end() ? found->second : 1;
}

bool GatewayBox::onLine(unsigned scale) const { return lineOfLocked(scale) != 0; }

unsigned GatewayBox::lineOf(unsigned scale) const {
    std::lock_guard<std::mutex> guard(lock_);
    return lineOfLocked(scale);
}

std::vector<unsigned> GatewayBox::lineScalesLocked(unsigned line) const {
    std::vector<unsigned> scales;
    for (unsigned s : engine_.scales())
        if (lineOfLocked(s) == line && std::find(scales.begin(), scales.end(), s) == scales.end()) scales.push_back(s);
    std::sort(scales.begin(), scales.end());
    return scales;
}

std::vector<unsigned> GatewayBox::lineScales(unsigned line) const {
    std::lock_guard<std::mutex> guard(lock_);
    return lineScalesLocked(line);
}

unsigned GatewayBox::selectedLine() const {
    std::lock_guard<std::mutex> guard(lock_);
    return selectedLine_;
}

// The scales that a scale field names: one scale on a line, or for 0 every
// scale on every line (a command for all of them).
std::vector<unsigned> GatewayBox::addressed(unsigned scale) const {
    if (scale != 0) return onLine(scale) ? std::vector<unsigned>{scale} : std::vector<unsigned>{};
    std::vector<unsigned> all;
    for (unsigned line = 1; line <= kLines; ++line) {
        const std::vector<unsigned> some = lineScalesLocked(line);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

std::string GatewayBox::analysisLocked() const {
    if (analysisSet_) return analysis_;
    std::string text;
    for (unsigned line = 1; line <= kLines; ++line) {
        const std::vector<unsigned> scales = lineScalesLocked(line);
        text += "L" + std::to_string(line) + ":";
        // The library reads one digit per scale, so only scales 1 to 9 are listed.
        for (unsigned s : scales)
            if (s <= 9) text += static_cast<char>('0' + s);
        text += ' ';
        bool first = true;
        for (unsigned s : scales) {
            const Bytes config = engine_.record(s, 3, 0);
            if (config.size() <= 16 || (config[16] >> 4) != 8 || (config[16] & 0x0F) > 9) continue;
            if (!first) text += ' ';
            text += "s" + std::to_string(config[16] & 0x0F) + "p" + std::to_string(s);
            first = false;
        }
        text += "\r\n";
    }
    return text;
}

std::string GatewayBox::analysisText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return analysisLocked();
}

void GatewayBox::setAnalysisText(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    analysis_ = text;
    analysisSet_ = true;
}

void GatewayBox::resetAnalysisText() {
    std::lock_guard<std::mutex> guard(lock_);
    analysis_.clear();
    analysisSet_ = false;
}

std::vector<Reply> GatewayBox::feed(const uint8_t* data, size_t n, std::vector<std::string>* logged) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reply> replies;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t overflows = collector_.overflows();
        const Collector::Unit unit = collector_.push(data[i]);
        if (collector_.overflows() != overflows) ++counters_.malformed;
        if (unit == Collector::Unit::None) continue;

        const bool control = unit == Collector::Unit::Control;
        const Bytes received = control ? Bytes{collector_.control()} : collector_.body();
        std::vector<FaultRule> faults = receive(received, control);
        if (logged != nullptr) logged->push_back(frameLog_.back());
        // Faults bound to a scale spoil only its requests.
        const int scale = requestScale(received, control);
        faults.erase(std::remove_if(faults.begin(), faults.end(),
                                    [scale](const FaultRule& f) { return f.scale >= 0 && f.scale != scale; }),
                     faults.end());
        auto hit = [&faults](FaultKind kind) -> const FaultRule* {
            for (const FaultRule& f : faults)
                if (f.kind == kind) return &f;
            return nullptr;
        };

        // A refused or unanswered request is not carried out.
        const FaultRule* storm = hit(FaultKind::AckStorm);
        bool stormed = false;
        Answer answer;
        if ((hit(FaultKind::Silence) || hit(FaultKind::Nack) || (storm && answersWithAck(received, control))) &&
            expectsAnswer(received, control)) {
            if (hit(FaultKind::Silence)) continue;
            if (hit(FaultKind::Nack)) {
                answer = refuse();
            } else {
                answer.kind = Answer::Kind::Control;
                answer.lead.assign(storm->value, kAck);
                stormed = true;
            }
        } else {
            pastRange_ = hit(FaultKind::PastRange);
            answer = control ? handleControl(received[0]) : handleFrame(received);
            pastRange_ = nullptr;
        }
        std::vector<Reply> more = spoil(answer, faults);
        if (stormed && !more.empty() && storm->value > 1) {
            // Half of the storm at once, the rest a millisecond apart.
            const size_t atOnce = (storm->value + 1) / 2;
            more.front().bytes.resize(more.front().bytes.size() - (storm->value - atOnce));
            for (uint32_t i = 1; i <= storm->value - atOnce; ++i) {
                Reply one;
                one.bytes = {kAck};
                one.delayMs = more.front().delayMs + i;
                more.push_back(one);
            }
        }
        if (more.empty()) continue;
        if (hit(FaultKind::Late)) {
            held_.insert(held_.end(), more.begin(), more.end());
            continue;
        }
        replies.insert(replies.end(), held_.begin(), held_.end());
        held_.clear();
        replies.insert(replies.end(), more.begin(), more.end());
    }
    return replies;
}

// Whether the box answers the request with a lone ACK (or a NAK for what it
// does not carry out): a write request, a record line or the end frame of a
// write, ENQ and the line frames that select a line.
bool GatewayBox::answersWithAck(const Bytes& unit, bool control) const {
    if (control) return unit[0] == kEnq;
    const size_t n = unit.size();
    if (n >= 4 && unit[n - 4] == kCr && unit[n - 3] == kLf) return phase_ == Phase::Writing || unit[0] == kEot;
    if (n < 1) return false;
    return unit[0] == '3' || (unit[0] == 'E' && n > 5 && unit[5] >= 'P' && unit[5] < 'P' + kLines);
}

// The scale a request is for: the one its frame names, or for an ACK, a NAK
// or a record line that of the read or write under way; -1 for none.
int GatewayBox::requestScale(const Bytes& unit, bool control) const {
    auto twoDigits = [&unit](size_t at) {
        if (at + 2 > unit.size() || unit[at] < '0' || unit[at] > '9' || unit[at + 1] < '0' || unit[at + 1] > '9')
            return -1;
        return (unit[at] - '0') * 10 + (unit[at + 1] - '0');
    };
    const int underWay = phase_ == Phase::Reading   ? static_cast<int>(read_.request.scale)
                         : phase_ == Phase::Writing ? static_cast<int>(write_.scale)
                                                    : -1;
    if (control) return unit[0] == kEnq ? -1 : underWay;
    const size_t n = unit.size();
    if (n >= 4 && unit[n - 4] == kCr && unit[n - 3] == kLf) return underWay;
    if (n < 2) return -1;
    switch (unit[0]) {
    case '2':
    case '3': return twoDigits(3);
    case 'B':
        if (unit[1] == 'O' || unit[1] == 'K' || unit[1] == 'L') return twoDigits(4);
        if (twoDigits(8) > 0) return twoDigits(8);
        return twoDigits(10) >= 0 ? twoDigits(10) : twoDigits(8);
    default: return -1;
    }
}

// Logs and counts one request and picks its faults before it is looked at,
// so that the faults of a seed depend only on the count.
std::vector<FaultRule> GatewayBox::receive(const Bytes& unit, bool control) {
    Bytes shown, clear;
    if (control) {
        shown = unit;
        clear = unit;
    } else {
        shown.push_back(kStx);
        shown.insert(shown.end(), unit.begin(), unit.end());
        shown.push_back(kEtx);
        clear = shown;
        // However short the frame, none of the password reaches the log.
        if (isPasswordFrame(unit))
            std::fill(shown.begin() + 1 + kPasswordAt,
                      shown.begin() + 1 + std::min(unit.size(), kPasswordAt + kPasswordLength), '*');
    }
    const std::string masked = renderBytes(shown);
    logLocked(masked, masked, renderBytes(clear));
    return faults_.select(++counters_.requests);
}

bool GatewayBox::expectsAnswer(const Bytes& unit, bool control) const {
    if (!control) return !(unit.size() >= 2 && unit[0] == 'B' && unit[1] == 'j');
    switch (unit[0]) {
    case kEnq: return true;
    case kAck: return phase_ == Phase::Reading && !read_.end;
    case kNak: return phase_ == Phase::Reading;
    default: return false;
    }
}

namespace {

// A record frame of a read: STX, the line, CR LF, check digits, ETX.
bool isRecordFrame(const Bytes& frame) {
    const size_t n = frame.size();
    return n >= 7 && frame[0] == kStx && frame.back() == kEtx && frame[n - 5] == kCr && frame[n - 4] == kLf;
}

// The frame with a new body between STX and the check digits, which are
// made anew over body less its last skip bytes.
Bytes reframe(const Bytes& body, size_t skip) {
    const std::string digits = checkDigits(body.data(), body.size() - skip);
    Bytes out{kStx};
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), digits.begin(), digits.end());
    out.push_back(kEtx);
    return out;
}

void nextScale(Bytes& body, size_t at) {
    if (body.size() < at + 2) return;
    const unsigned scale = ((body[at] - '0') * 10u + (body[at + 1] - '0') + 1) % 100;
    body[at] = static_cast<uint8_t>('0' + scale / 10);
    body[at + 1] = static_cast<uint8_t>('0' + scale % 10);
}

}  // namespace

std::vector<Reply> GatewayBox::spoil(Answer answer, const std::vector<FaultRule>& faults) {
    if (answer.kind == Answer::Kind::None) return {};
    bool badDigits = false, garbage = false, truncated = false, duplicate = false, noCrLf = false;
    bool endless = false, otherScale = false, doubleAck = false;
    uint32_t delay = 0, run = 0, copyAfter = 0, shortLine = 0;
    bool cut = false;
    for (const FaultRule& f : faults) {
        switch (f.kind) {
        case FaultKind::OtherScale: otherScale = true; break;
        case FaultKind::DoubleAck:
            doubleAck = true;
            copyAfter = std::max(copyAfter, f.value);
            break;
        case FaultKind::ShortLine:
            shortLine = cut ? std::min(shortLine, f.value) : f.value;
            cut = true;
            break;
        case FaultKind::BadChecksum: badDigits = true; break;
        case FaultKind::Garbage: garbage = true; break;
        case FaultKind::Truncated: truncated = true; break;
        case FaultKind::Delay: delay = std::max(delay, f.value); break;
        case FaultKind::Duplicate: duplicate = true; break;
        case FaultKind::Endless:
            endless = true;
            run = std::max(run, f.value);
            break;
        case FaultKind::NoCrLf: noCrLf = true; break;
        default: break;  // silence and nack are dealt with before; the rest have no gateway meaning
        }
    }
    Bytes& frame = answer.frame;
    // The line of a record frame, or the body of a special answer (b, the
    // code, the scale), changed and given its check digits anew.
    if (answer.checked && isRecordFrame(frame) && frame[1] != kEot && (otherScale || cut)) {
        Bytes line(frame.begin() + 1, frame.end() - 5);
        if (otherScale) nextScale(line, 2);
        if (cut && line.size() > shortLine) line.resize(shortLine);
        line.push_back(kCr);
        line.push_back(kLf);
        frame = reframe(line, 2);
    } else if (answer.checked && otherScale && frame.size() == 8 && frame[1] == 'b') {
        Bytes body(frame.begin() + 1, frame.end() - 3);
        nextScale(body, 2);
        frame = reframe(body, 0);
    }
    if (badDigits && answer.checked && frame.size() >= 4) {
        const unsigned digits = (frame[frame.size() - 3] - '0') * 10u + (frame[frame.size() - 2] - '0');
        const unsigned spoiled = (digits + 1) % 100;
        frame[frame.size() - 3] = static_cast<uint8_t>('0' + spoiled / 10);
        frame[frame.size() - 2] = static_cast<uint8_t>('0' + spoiled % 10);
    }
    if (noCrLf && answer.kind == Answer::Kind::Analysis && frame.size() >= 2 && frame[0] == kCr && frame[1] == kLf)
        frame.erase(frame.begin(), frame.begin() + 2);
    if (truncated && !frame.empty() && (frame.back() == kEtx || frame.back() == kEot)) frame.pop_back();
    if (endless) {
        frame.assign(1, kStx);
        for (uint32_t i = 0; i < run; ++i) frame.push_back(static_cast<uint8_t>('0' + i % 10));
    }
    Reply reply;
    if (garbage) reply.bytes = kGarbage;
    reply.bytes.insert(reply.bytes.end(), answer.lead.begin(), answer.lead.end());
    reply.bytes.insert(reply.bytes.end(), frame.begin(), frame.end());
    reply.delayMs = delay;
    std::vector<Reply> replies{reply};
    if (duplicate) replies.push_back(reply);
    if (doubleAck && answer.kind == Answer::Kind::Control && answer.lead == Bytes{kAck}) {
        Reply copy = reply;
        copy.delayMs = delay + copyAfter;
        replies.push_back(copy);
    }
    return replies;
}

ScaleStatus GatewayBox::status(unsigned scale) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = status_.find(scale);
    return found != status_.end() ? found->second : ScaleStatus{};
}

GatewayCounters GatewayBox::counters() const {
    std::lock_guard<std::mutex> guard(lock_);
    return counters_;
}

}  // namespace vandsim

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
        const std::vector<FaultRule> faults = receive(received, control);
        if (logged != nullptr) logged->push_back(frameLog_.back());

        // A refused or unanswered request is not carried out.
        const bool silence = std::any_of(faults.begin(), faults.end(),
                                         [](const FaultRule& f) { return f.kind == FaultKind::Silence; });
        const bool nack = std::any_of(faults.begin(), faults.end(),
                                      [](const FaultRule& f) { return f.kind == FaultKind::Nack; });
        Answer answer;
        if ((silence || nack) && expectsAnswer(received, control)) {
            if (silence) continue;
            answer = refuse();
        } else {
            answer = control ? handleControl(received[0]) : handleFrame(received);
        }
        std::vector<Reply> more = spoil(answer, faults);
        replies.insert(replies.end(), more.begin(), more.end());
    }
    return replies;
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

std::vector<Reply> GatewayBox::spoil(Answer answer, const std::vector<FaultRule>& faults) {
    if (answer.kind == Answer::Kind::None) return {};
    bool badDigits = false, garbage = false, truncated = false, duplicate = false, noCrLf = false;
    bool endless = false;
    uint32_t delay = 0, run = 0;
    for (const FaultRule& f : faults) {
        switch (f.kind) {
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

// SPDX-License-Identifier: MIT
#include "vandsim/replay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vandsim {
namespace {

// A day: longer recorded delays come from a clock that jumped.
constexpr double kMaxDelayMs = 86400000.0;

// A hidden byte matches whatever was sent in its place, but the lengths must agree, since hiding a
// byte keeps its position.
bool sameShownBytes(const LoggedBytes& recorded, const Bytes& live) {
    if (recorded.bytes.size() != live.size()) return false;
    for (size_t i = 0; i < live.size(); ++i)
        if (!recorded.isHidden(i) && recorded.bytes[i] != live[i]) return false;
    return true;
}

// Takes the body from between the first two bytes and the last one. The size test comes first
// because size() - 3 would wrap on a shorter frame.
bool isConfirmationFrame(const Bytes& frame) {
    Bytes body;
    return frame.size() >= 3 && unstuffBody(frame.data() + 2, frame.size() - 3, body) && body.size() >= 3 &&
           body[2] == 'j';
}

// The gateway password frame with its six characters hidden, as the box's
// own frame log has it.
std::string gatewayMasked(const Bytes& unit) {
    Bytes shown = unit;
    // The six characters stand at indexes 7 to 12, so the frame needs at least 13 bytes before
    // they can be overwritten. Other units are rendered as they are.
    if (shown.size() >= 13 && shown[0] == gateway::kStx && shown[1] == 'B' && shown[2] == 'O')
        std::fill(shown.begin() + 7, shown.begin() + 13, uint8_t('*'));
    return gateway::renderBytes(shown);
}

}  // namespace

const char* replayLinkName(ReplayLink link) {
    switch (link) {
    case ReplayLink::Serial: return "serial";
    case ReplayLink::Udp: return "UDP";
    case ReplayLink::Gateway: return "gateway";
    }
    return "serial";
}

bool LoggedBytes::anyHidden() const { return std::find(hidden.begin(), hidden.end(), true) != hidden.end(); }

// The hidden flags stay empty until the first hidden byte comes, and are then filled in for the
// bytes before it. Three shown bytes followed by a hidden one give false, false, false, true; from
// there on both vectors grow together.
void LoggedBytes::append(uint8_t b, bool isHiddenByte) {
    if (isHiddenByte && hidden.size() < bytes.size()) hidden.resize(bytes.size(), false);
    bytes.push_back(b);
    if (!hidden.empty() || isHiddenByte) hidden.push_back(isHiddenByte);
}

void LoggedBytes::append(const LoggedBytes& more) {
    for (size_t i = 0; i < more.bytes.size(); ++i) append(more.bytes[i], more.isHidden(i));
}

Replay::Replay(const ReplayScript& script, ReplayLink link, double speed) : link_(link), speed_(speed) {
    // The test is written as a negated range so that a NaN speed, for which both comparisons are
    // false, is refused too.
    if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) throw std::invalid_argument("replay speed out of range");
    // Only the steps of this link are kept, so the indexes in used_, byRequest_ and
    // hiddenRequests_ refer to steps_ and not to the script.
    for (const ReplayStep& step : script.steps)
        if (step.link == link) steps_.push_back(step);
    used_.assign(steps_.size(), false);
    for (size_t i = 0; i < steps_.size(); ++i) {
        // A request with hidden bytes cannot be looked up by its exact bytes, so it goes into a
        // list that findStep compares one by one. Both containers receive their indexes in
        // ascending log order, which findStep relies on.
        if (steps_[i].request.anyHidden()) hiddenRequests_.push_back(i);
        else byRequest_[steps_[i].request.bytes].push_back(i);
    }
}

// Feeds the bytes one at a time to the collector of the link, which keeps its state between calls,
// so a request may arrive in parts. One call can also complete several requests; their replies are
// returned in order.
std::vector<Reply> Replay::serialBytes(const uint8_t* data, size_t n, std::vector<std::string>* logged) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reply> out;
    for (size_t i = 0; i < n; ++i) {
        Bytes unit;
        if (link_ == ReplayLink::Gateway) {
            const gateway::Collector::Unit got = units_.push(data[i]);
            if (got == gateway::Collector::Unit::Frame) {
                // The collector hands out the body alone. STX and ETX are put back because the
                // unit is compared with the whole frames of the log.
                unit.push_back(gateway::kStx);
                unit.insert(unit.end(), units_.body().begin(), units_.body().end());
                unit.push_back(gateway::kEtx);
            } else if (got == gateway::Collector::Unit::Control) {
                unit.push_back(units_.control());
            } else {
                continue;
            }
            const std::string line = gatewayMasked(unit);
            logLocked(line, line, gateway::renderBytes(unit));
            if (logged != nullptr) logged->push_back(line);
        } else {
            if (!frames_.push(data[i])) continue;
            unit = frames_.frame();
            logLocked(hexLine(unit), hexLineHidingPassword(unit.data(), unit.size()), hexLine(unit));
            if (logged != nullptr) logged->push_back(hexLine(unit));
        }
        std::vector<Reply> replies = answer(unit);
        out.insert(out.end(), replies.begin(), replies.end());
    }
    return out;
}

// A datagram is taken as one complete request, without the collecting that serialBytes does.
std::vector<Reply> Replay::datagram(const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    const Bytes request(data, data + n);
    logLocked(hexLine(request), hexLineHidingPassword(data, n), hexLine(request));
    return answer(request);
}

// Picks the earliest unused step whose request matches and marks it used, or returns -1. A request
// recorded at steps 0 and 4 gets step 0 the first time, step 4 the second time and -1 the third.
long Replay::findStep(const Bytes& request) {
    long best = -1;
    auto whole = byRequest_.find(request);
    if (whole != byRequest_.end() && !whole->second.empty()) best = static_cast<long>(whole->second.front());
    for (size_t index : hiddenRequests_) {
        // The list is ascending, so past the exact match no earlier step can follow. With an exact
        // match at 5 and hidden requests at 3 and 8, step 3 is tried and the search stops at 8.
        if (best >= 0 && index > static_cast<size_t>(best)) break;
        if (!used_[index] && sameShownBytes(steps_[index].request, request)) {
            best = static_cast<long>(index);
            break;
        }
    }
    if (best < 0) return -1;
    used_[size_t(best)] = true;
    // The queue moves on only if its own front was chosen. When an earlier hidden request won, the
    // exact match stays available for the next request.
    if (whole != byRequest_.end() && !whole->second.empty() && whole->second.front() == size_t(best))
        whole->second.pop_front();
    return best;
}

// Finds the recorded step and turns it into replies; an empty result means silence. The caller
// must hold lock_, as this changes the counters, the used flags and the reports.
std::vector<Reply> Replay::answer(const Bytes& request) {
    ++counters_.requests;
    const uint32_t nth = counters_.requests;
    const std::string shown = link_ == ReplayLink::Gateway ? gatewayMasked(request)
                                                           : hexLineHidingPassword(request.data(), request.size());
    const long found = findStep(request);
    if (found < 0) {
        // An unmatched confirmation frame is counted apart and not reported, unlike other requests
        // without a step.
        if (link_ != ReplayLink::Gateway && isConfirmationFrame(request)) {
            ++counters_.unanswerable;
            return {};
        }
        ++counters_.unmatched;
        report("request " + std::to_string(nth) + " has no reply in the log: silence: " + shown);
        return {};
    }
    ++counters_.replayed;
    const ReplayStep& step = steps_[size_t(found)];
    auto delayOf = [this](uint32_t atMs) {
        // A piece recorded at 500 ms is sent after 250 ms at speed 2. The cap is applied after the
        // division, so a slow replay cannot stretch a delay beyond it.
        return static_cast<uint32_t>(std::lround(std::min(kMaxDelayMs, atMs / speed_)));
    };
    std::vector<Reply> out;
    bool hidden = false;
    for (const ReplayPiece& piece : step.reply) hidden = hidden || piece.bytes.anyHidden();
    if (!hidden) {
        for (const ReplayPiece& piece : step.reply) out.push_back(Reply{piece.bytes.bytes, delayOf(piece.atMs)});
        return out;
    }
    // The pieces are joined before rebuilding, because a frame may be spread over several of them.
    LoggedBytes whole;
    for (const ReplayPiece& piece : step.reply) whole.append(piece.bytes);
    Reply rebuilt;
    std::string why;
    if (!rebuildHiddenReply(link_, whole, request, step.badChecksum, rebuilt.bytes, why)) {
        ++counters_.lost;
        report("request " + std::to_string(nth) + " (log line " + std::to_string(step.logLine) +
               "): the log hides its reply and " + why + ": silence: " + shown);
        return {};
    }
    ++counters_.rebuilt;
    // A rebuilt reply goes out as a single piece with the delay of the first recorded one. front()
    // is valid here: a hidden byte was found, so there is at least one piece.
    rebuilt.delayMs = delayOf(step.reply.front().atMs);
    out.push_back(rebuilt);
    return out;
}

// The line is kept for reports() even when no stream is set. The caller must already hold lock_.
void Replay::report(const std::string& line) {
    reports_.push_back(line);
    if (reportTo_ != nullptr) {
        std::fprintf(reportTo_, "vand-sim: %s\n", line.c_str());
        std::fflush(reportTo_);
    }
}

std::vector<std::string> Replay::reports() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
}

void Replay::setReportStream(std::FILE* out) {
    std::lock_guard<std::mutex> guard(lock_);
    reportTo_ = out;
}

ReplayCounters Replay::counters() const {
    std::lock_guard<std::mutex> guard(lock_);
    return counters_;
}

// Counts the recorded steps of this link that no request has claimed so far.
size_t Replay::unused() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<size_t>(std::count(used_.begin(), used_.end(), false));
}

}  // namespace vandsim

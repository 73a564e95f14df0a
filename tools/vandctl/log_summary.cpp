// SPDX-License-Identifier: MIT
#include "log_summary.h"

#include <algorithm>

using tracelog::Exchange;

namespace {

// Adds up exchanges per scale and gives the totals as text or JSON. LogSummary::add picks the
// scale's entry in scales_, raises its counts and merges the replies into a short list of the
// slowest; text and json only read that map, in ascending key order. Two negative keys are not
// scale numbers: -1 collects exchanges without a scale, -2 the scales beyond the limit. Exchanges
// should be added in the order of time, as the period shown runs from the first one added to the
// last.
std::string ScaleName(int scale) {
    if (scale == -1) return "no scale (link and line commands)";
    if (scale == -2) return "other scales";
    return "scale " + std::to_string(scale);
}

// May be empty when the request carries neither a printable letter nor a file or record; text()
// then leaves out the comma before it.
std::string RequestName(const tracelog::Request& r) {
    std::string s;
    if (r.letter >= 0x20 && r.letter < 0x7F) s = std::string(1, r.letter);
    if (r.file >= 0) s += " file " + std::to_string(r.file);
    if (r.record >= 0) s += " record " + std::to_string(r.record);
    return s;
}

}  // namespace

void LogSummary::add(const Exchange& e) {
    // Any negative scale becomes -1, which keeps -2 free for the overflow entry.
    int key = e.scale < 0 ? -1 : e.scale;
    // Once kMaxScales entries exist, a key not yet seen is counted under -2, even -1; known scales
    // keep their own entry. With -2 itself the map holds at most 1025 entries.
    if (scales_.find(key) == scales_.end() && scales_.size() >= kMaxScales) key = -2;
    Scale& s = scales_[key];
    ++s.exchanges;
    // Both counts rise together, so the counts in failures add up to failed.
    if (e.failed()) {
        ++s.failed;
        ++s.failures[e.result];
    }
    if (!e.complete) ++s.incomplete;
    // Requests the exchange did not keep still count, so the totals do not depend on how much
    // detail was stored.
    s.requests += e.requests.size() + e.droppedRequests;
    // The counts must not be negative: the cast would turn -1 into a huge number.
    s.retries += static_cast<uint64_t>(e.retries);
    s.timeouts += static_cast<uint64_t>(e.timeouts);
    s.nacks += static_cast<uint64_t>(e.nacks);
    s.badChecksums += static_cast<uint64_t>(e.badChecksums);
    // A negative firstMs means not set yet, so only the first exchange sets it, while lastMs is
    // overwritten each time.
    if (s.firstMs < 0) s.firstMs = e.startMs;
    s.lastMs = e.endMs;
    for (const tracelog::Request& r : e.requests) {
        s.sends += r.attempts.size() + r.droppedAttempts;
        for (const tracelog::Attempt& a : r.attempts)
            for (const tracelog::Reply& rep : a.replies) {
                // Once the list is full, a reply no slower than its last one is passed over before
                // any text is built for it. On a tie the earlier reply stays.
                if (s.slowest.size() == kSlowest && rep.delayMs <= s.slowest.back().delayMs) continue;
                Slow slow{rep.delayMs, rep.timeMs, e.description, RequestName(r)};
                // Finds the first entry with a shorter delay, so the list stays longest first and
                // equal delays keep their order of arrival. With 900, 700, 500, 400 and 300 ms
                // listed, 600 goes in before 500 and 300 then drops off the end.
                auto at = std::upper_bound(s.slowest.begin(), s.slowest.end(), slow,
                                           [](const Slow& a, const Slow& b) { return a.delayMs > b.delayMs; });
                s.slowest.insert(at, std::move(slow));
                if (s.slowest.size() > kSlowest) s.slowest.pop_back();
            }
    }
}

std::string LogSummary::text() const {
    std::string out;
    for (const auto& [scale, s] : scales_) {
        out += ScaleName(scale) + ": " + std::to_string(s.exchanges) + " exchanges from " + tracelog::TimeText(s.firstMs) +
               " to " + tracelog::TimeText(s.lastMs) + ", " + std::to_string(s.failed) + " failed";
        if (s.incomplete > 0) out += ", " + std::to_string(s.incomplete) + " without a result";
        out += "\n  " + std::to_string(s.requests) + " requests, " + std::to_string(s.sends) + " sends, " +
               std::to_string(s.retries) + " retries, " + std::to_string(s.timeouts) + " time-outs, " +
               std::to_string(s.nacks) + " refusals (NACK), " + std::to_string(s.badChecksums) + " bad checksums\n";
        for (const auto& [code, n] : s.failures)
            out += "  failed with code " + std::to_string(code) + " (" + tracelog::ResultText(code) + "): " +
                   std::to_string(n) + "\n";
        if (!s.slowest.empty()) out += "  slowest replies:\n";
        for (const Slow& slow : s.slowest)
            out += "    " + std::to_string(slow.delayMs) + " ms at " + tracelog::TimeText(slow.timeMs) + ", " +
                   slow.description + (slow.request.empty() ? "" : ", " + slow.request) + "\n";
    }
    return out;
}

std::vector<Json> LogSummary::json() const {
    std::vector<Json> out;
    for (const auto& [scale, s] : scales_) {
        Json j = Json::object();
        // Neither -1 nor -2 is a scale number, so both give null; "other_scales" below tells the
        // two apart.
        if (scale < 0) j["scale"] = nullptr;
        else j["scale"] = scale;
        if (scale == -2) j["other_scales"] = true;
        j["exchanges"] = s.exchanges;
        j["failed"] = s.failed;
        j["without_result"] = s.incomplete;
        j["first"] = tracelog::TimeText(s.firstMs);
        j["last"] = tracelog::TimeText(s.lastMs);
        j["requests"] = s.requests;
        j["sends"] = s.sends;
        j["retries"] = s.retries;
        j["timeouts"] = s.timeouts;
        j["nacks"] = s.nacks;
        j["bad_checksums"] = s.badChecksums;
        Json failures = Json::array();
        for (const auto& [code, n] : s.failures)
            failures.push_back(Json{{"code", code}, {"meaning", tracelog::ResultText(code)}, {"count", n}});
        j["failures"] = std::move(failures);
        Json slowest = Json::array();
        // The description comes from the log and is made valid UTF-8 first; the request needs no
        // such step, being built by RequestName from printable ASCII alone.
        for (const Slow& slow : s.slowest)
            slowest.push_back(Json{{"delay_ms", slow.delayMs},
                                   {"time", tracelog::TimeText(slow.timeMs)},
                                   {"description", ValidUtf8(slow.description)},
                                   {"request", slow.request}});
        j["slowest_replies"] = std::move(slowest);
        out.push_back(std::move(j));
    }
    return out;
}

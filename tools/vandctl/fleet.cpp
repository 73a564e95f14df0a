// SPDX-License-Identifier: MIT
#include "fleet.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Turns address text into a list of scales, groups that list by link, and runs jobs over indices
// on a bounded set of threads. The three list parsers append through Add, which holds the rules
// for duplicates and length against everything already in the list, so several sources can fill
// one list. A parser stops at the first bad entry, returns false with the reason in why, and
// leaves the entries before it in out. RunJobs knows nothing of scales: its threads draw the next
// index from a shared counter.
constexpr size_t kMaxHostLength = 253;
// Longer lines of a hosts file are no address: they are refused, not read.
constexpr size_t kMaxHostsLine = 1024;

// The casts matter: isalnum is undefined for a negative char, which a byte above 127 can be.
bool HostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // For " ab " first is 1 and the last kept position 2, so the length is 2 - 1 + 1 = 2.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Adds a, refusing a second entry for one address and a list past the bound.
bool Add(const ScaleAddress& a, std::vector<ScaleAddress>* out, std::string* why) {
    for (const ScaleAddress& b : *out) {
        // A device is reached either directly or through a box, not both. UDP entries stay out of
        // this test, because their host is a network name and not a device.
        if (b.link != ScaleLink::Udp && a.link != ScaleLink::Udp && b.host == a.host && b.link != a.link) {
            *why = a.host + " is given both as a Direct line and as a gateway box";
            return false;
        }
        // For UDP entries scale stays -1 and the port tells them apart: one host with ports 4001
        // and 4002 is two scales. On a line port stays 0 and the scale number decides.
        if (b.link == a.link && b.host == a.host && b.port == a.port && b.scale == a.scale) {
            *why = a.text() + " is given twice";
            return false;
        }
    }
    if (out->size() >= kMaxScales) {
        *why = "more than " + std::to_string(kMaxScales) + " scales";
        return false;
    }
    out->push_back(a);
    return true;
}

}  // namespace

bool ParseScaleAddress(const std::string& text, ScaleAddress* out, std::string* why) {
    // Without a colon, substr takes the whole text as the host. A second colon lands in the port's
    // digits and fails there.
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > kMaxHostLength || !std::all_of(host.begin(), host.end(), HostCharacter)) {
        *why = "'" + text + "': HOST[:PORT] wanted, HOST an IPv4 address or a name";
        return false;
    }
    unsigned port = kDefaultScalePort;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        const bool numeric = !digits.empty() && digits.size() <= 5 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Five digits at most keep stoul within range; 99999 converts and is then refused below.
        // Text that is no number becomes 0, so it fails the same range test. out is written only
        // after both parts have passed.
        port = numeric ? static_cast<unsigned>(std::stoul(digits)) : 0;
        if (port < 1 || port > 65535) {
            *why = "'" + text + "': the port is 1 to 65535";
            return false;
        }
    }
    out->host = host;
    out->port = port;
    return true;
}

bool ParseLineScales(const std::string& text, ScaleLink link, std::vector<ScaleAddress>* out, std::string* why) {
    // The last colon separates, so a device name may contain colons itself.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *why = "'" + text + "': DEVICE:SCALE[,SCALE...] wanted";
        return false;
    }
    size_t at = colon + 1;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string digits = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const bool numeric = !digits.empty() && digits.size() <= 3 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric || std::stoi(digits) > 255) {
            *why = "'" + text + "': a scale is 0 to 255";
            return false;
        }
        ScaleAddress a;
        a.host = text.substr(0, colon);
        a.link = link;
        a.scale = std::stoi(digits);
        if (!Add(a, out, why)) return false;
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

std::vector<std::vector<size_t>> LinkGroups(const std::vector<ScaleAddress>& scales) {
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < scales.size(); ++i) {
        const ScaleAddress& a = scales[i];
        // Comparing with a group's first member is enough, since its members share link and host.
        // A UDP scale matches no group. For a UDP scale, A#1, B#1 and A#2 the groups are {0}, {1,
        // 3}, {2}.
        auto same = std::find_if(groups.begin(), groups.end(), [&](const std::vector<size_t>& g) {
            const ScaleAddress& b = scales[g.front()];
            return a.link != ScaleLink::Udp && b.link == a.link && b.host == a.host;
        });
        if (same == groups.end())
            groups.push_back({i});
        else
            same->push_back(i);
    }
    return groups;
}

bool ParseScaleList(const std::string& list, std::vector<ScaleAddress>* out, std::string* why) {
    size_t at = 0;
    for (;;) {
        const size_t comma = list.find(',', at);
        ScaleAddress a;
        // An empty piece, as in "a,,b" or after a trailing comma, has an empty host and is
        // refused.
        if (!ParseScaleAddress(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at), &a, why) ||
            !Add(a, out, why))
            return false;
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

bool ParseHostsText(const std::string& text, std::vector<ScaleAddress>* out, std::string* why) {
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Measured before the comment is cut off, so a long comment is refused too.
        if (end - at > kMaxHostsLine) {
            *why = where + "longer than " + std::to_string(kMaxHostsLine) + " characters";
            return false;
        }
        std::string line = text.substr(at, end - at);
        // Advanced before the continue below, which would otherwise read the same line for ever.
        at = end + 1;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = Trimmed(line);
        if (line.empty()) continue;
        ScaleAddress a;
        if (!ParseScaleAddress(line, &a, why) || !Add(a, out, why)) {
            *why = where + *why;
            return false;
        }
    }
    return true;
}

void RunJobs(size_t count, unsigned threads, const std::function<void(size_t)>& job,
             const std::function<void(size_t)>& done) {
    std::atomic<size_t> next{0};
    std::mutex m;
    size_t ended = 0;
    std::exception_ptr first;
    auto work = [&] {
        // fetch_add gives each index to one thread only, whichever is free, so long and short jobs
        // even out.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            std::exception_ptr failure;
            try {
                job(i);
            } catch (...) {
                failure = std::current_exception();
            }
            // One lock covers first, ended and done: calls of done do not overlap, and their
            // counts rise by one. done runs outside the try block, so it must not throw.
            std::lock_guard<std::mutex> hold(m);
            if (failure && !first) first = failure;
            ++ended;
            if (done) done(ended);
        }
    };
    // No more threads than jobs, and at least one when there are jobs; with count 0 the call of
    // work() below finds nothing to do.
    const size_t n = std::min<size_t>(count, std::max(threads, 1u));
    std::vector<std::thread> pool;
    pool.reserve(n);
    // This thread works too. A thread the system refuses leaves its share of
    // the jobs to those that run.
    for (size_t t = 1; t < n; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    // The threads use this function's locals by reference, so they must have ended before first is
    // read or the function is left.
    for (std::thread& t : pool) t.join();
    if (first) std::rethrow_exception(first);
}

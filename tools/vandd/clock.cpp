// SPDX-License-Identifier: MIT
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vandd {

// Turns epoch milliseconds into RFC 3339 text and back, and finds when a local clock time comes
// next. Text is written in UTC and read with its offset taken off, while the next local time
// follows the process's time zone. The functions share no state.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Rfc3339(int64_t ms) {
    // Zero and below stand for no time. 1500 gives "1970-01-01T00:00:01.500Z".
    if (ms <= 0) return "";
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[96];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return out;
}

bool ParseRfc3339(const std::string& s, int64_t& ms) {
    int y, mo, d, h, mi, sec;
    char sep;
    int used = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &sec, &used) != 7 ||
        used != 19 || (sep != 'T' && sep != 't' && sep != ' '))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
    size_t at = 19;
    int frac = 0;
    if (at < s.size() && s[at] == '.') {
        int digits = 0;
        for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++digits)
            if (digits < 3) frac = frac * 10 + (s[at] - '0');
        if (digits == 0) return false;
        for (; digits < 3; ++digits) frac *= 10;
    }
    int offset = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
        const int oh = std::atoi(s.substr(at + 1, 2).c_str()), om = std::atoi(s.substr(at + 4, 2).c_str());
        offset = (s[at] == '+' ? 1 : -1) * (oh * 60 + om);
        at += 6;
    } else {
        return false;
    }
    if (at != s.size()) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // The offset is how far local time runs ahead of UTC: 06:00 at +02:00 is 120 minutes, so 04:00
    // UTC.
    const int64_t t = static_cast<int64_t>(timegm(&tm)) - offset * 60;
    ms = t * 1000 + frac;
    return true;
}

// Expects hhmm already checked as "HH:MM", as the configuration does for verify.daily.
int64_t NextLocalTime(int64_t nowMs, const std::string& hhmm) {
    const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = std::atoi(hhmm.substr(0, 2).c_str());
    tm.tm_min = std::atoi(hhmm.substr(3, 2).c_str());
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    std::time_t at = std::mktime(&tm);
    // A time equal to now counts as past, so the answer is later than now.
    if (at <= now) {
        // A calendar day rather than 24 hours keeps the clock time across a daylight saving
        // change; mktime carries day 32 into the next month.
        tm.tm_mday += 1;
        tm.tm_isdst = -1;
        at = std::mktime(&tm);
    }
    return static_cast<int64_t>(at) * 1000;
}

}  // namespace vandd

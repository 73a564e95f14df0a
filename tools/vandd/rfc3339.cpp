// SPDX-License-Identifier: MIT
#include "rfc3339.h"

#include <cctype>

namespace vandd {
namespace {

// Reads n digits at text[at] into value, moving at past them.
bool Digits(const std::string& text, size_t& at, size_t n, int& value) {
    value = 0;
    for (size_t i = 0; i < n; ++i, ++at) {
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Moves past the character on a match and leaves the position alone otherwise, so a caller can try
// another set at the same place.
bool Char(const std::string& text, size_t& at, const char* allowed) {
    if (at >= text.size()) return false;
    for (const char* c = allowed; *c; ++c) {
        if (text[at] == *c) {
            ++at;
            return true;
        }
    }
    return false;
}

// Needs month from 1 to 12, as it indexes the table. 2000 and 2024 are leap years, 1900 is not.
int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool isRfc3339(const std::string& text) {
    size_t at = 0;
    int year, month, day, hour, minute, second;
    if (!Digits(text, at, 4, year) || !Char(text, at, "-") || !Digits(text, at, 2, month) || !Char(text, at, "-") ||
        !Digits(text, at, 2, day) || !Char(text, at, "Tt") || !Digits(text, at, 2, hour) || !Char(text, at, ":") ||
        !Digits(text, at, 2, minute) || !Char(text, at, ":") || !Digits(text, at, 2, second))
        return false;
    // The month is tested before DaysIn uses it, so this order must stay. Second 60 is let through
    // for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59 || second > 60)
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
        // A point needs one to nine digits after it: ".5" passes, a bare "." does not.
        if (digits == 0 || digits > 9) return false;
    }
    // After Z the text must end, so "Z+01:00" is refused.
    if (Char(text, at, "Zz")) return at == text.size();
    int offsetHour, offsetMinute;
    if (!Char(text, at, "+-") || !Digits(text, at, 2, offsetHour) || !Char(text, at, ":") ||
        !Digits(text, at, 2, offsetMinute))
        return false;
    // Nothing may follow the offset, whose limits are 23 hours and 59 minutes.
    return at == text.size() && offsetHour <= 23 && offsetMinute <= 59;
}

}  // namespace vandd

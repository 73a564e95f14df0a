// SPDX-License-Identifier: MIT
// One line of the log split into its fields, the renderings of frames turned
// back into bytes, and the texts of times and codes.
#include <cstdio>
#include <cstring>

#include "trace_log.h"
#include "vanddll.h"

namespace tracelog {

namespace {

// Turns the log's text into values and back, without keeping any state. SplitTraceLine checks a
// line against the fixed layout and gives its fields. The two decoders then turn the text of a
// frame line into bytes, each for its own notation, and both store through Push, which holds the
// size limit and the hidden flags. The last functions render result codes and times, and read a
// time of day.
constexpr int64_t kDayMs = 86400000;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Does not check its input: callers make sure both characters are digits.
int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The letter's case matters: an "IR" line gives 'r' and a "DR" line 'R', so a handler that tests
// for 'r' does not take the latter. An unknown marker gives 0, and the line is refused.
char KindOf(const char* m) {
    // The marker between its bars: "IR", "IS", " I", " E", "DR", "DS", " D".
    if (m[0] == 'I') return m[1] == 'R' ? 'r' : m[1] == 'S' ? 's' : 0;
    if (m[0] == 'D') return m[1] == 'R' ? 'R' : m[1] == 'S' ? 'S' : 0;
    if (m[0] == ' ') return m[1] == 'I' ? 'i' : m[1] == 'E' ? 'e' : m[1] == 'D' ? 'd' : 0;
    return 0;
}

// Adds to bytes and hidden together, so one index serves both. At the limit the byte is dropped
// and the frame marked as cut.
void Push(Frame* f, uint8_t b, bool hidden, size_t maxBytes) {
    if (f->bytes.size() >= maxBytes) {
        f->cut = true;
        return;
    }
    f->bytes.push_back(static_cast<char>(b));
    f->hidden.push_back(hidden);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const char* LinkName(Link link) {
    switch (link) {
        case Link::Serial: return "serial";
        case Link::Udp: return "udp";
        case Link::Gateway: return "gateway";
        case Link::Unknown: break;
    }
    return "unknown";
}

// out is written at the very end, so a refused line leaves it untouched. Its function and text are
// views into line and hold only as long as that buffer does.
bool SplitTraceLine(std::string_view line, TraceLine* out) {
    // NNNN:HH:MM:SS,mmm|XX|L|function  |text
    const char* p = line.data();
    const size_t n = line.size();
    size_t i = 0;
    uint64_t number = 0;
    while (i < n && i < 20 && Digit(p[i])) number = number * 10 + static_cast<uint64_t>(p[i++] - '0');
    // The loop stops at twenty digits and such a number is refused; nineteen still fit in 64 bits.
    if (i < 4 || i >= 20) return false;
    // time (12) + marker (4) + at least "0|" + function (10) + "|"
    if (n < i + 1 + 12 + 4 + 2 + 10 + 1 || p[i] != ':') return false;
    const char* t = p + i + 1;
    if (!Digit(t[0]) || !Digit(t[1]) || t[2] != ':' || !Digit(t[3]) || !Digit(t[4]) || t[5] != ':' ||
        !Digit(t[6]) || !Digit(t[7]) || t[8] != ',' || !Digit(t[9]) || !Digit(t[10]) || !Digit(t[11]))
        return false;
    const int hour = Two(t), minute = Two(t + 3), second = Two(t + 6);
    if (hour > 23 || minute > 59 || second > 59) return false;
    const char* m = t + 12;
    if (m[0] != '|' || m[3] != '|') return false;
    const char kind = KindOf(m + 1);
    if (kind == 0) return false;
    const char* l = m + 4;
    const char* end = p + n;
    int level = 0;
    bool negative = false;
    const char* q = l;
    if (q < end && *q == '-') {
        negative = true;
        ++q;
    }
    const char* digits = q;
    while (q < end && q - digits < 6 && Digit(*q)) level = level * 10 + (*q++ - '0');
    if (q == digits || q >= end || *q != '|') return false;
    ++q;
    // The name field is ten characters wide whatever the name's length. Its padding is cut below,
    // so handlers compare with "DoCmd" and not with a padded name.
    if (end - q < 11 || q[10] != '|') return false;
    std::string_view function(q, 10);
    while (!function.empty() && function.back() == ' ') function.remove_suffix(1);
    const char* text = q + 11;
    if (negative) level = -level;
    // The text is indented by the level: at level 4 up to two spaces are removed, at level 6 none.
    // Further spaces belong to the text.
    int indent = 6 - level;
    while (indent > 0 && text < end && *text == ' ') {
        ++text;
        --indent;
    }
    out->number = number;
    // 01:02:03,456 gives 3723 seconds and so 3723456 ms.
    out->timeOfDayMs = ((hour * 60 + minute) * 60 + second) * 1000LL + (t[9] - '0') * 100 + Two(t + 10);
    out->kind = kind;
    out->level = level;
    out->function = function;
    out->text = std::string_view(text, static_cast<size_t>(end - text));
    return true;
}

// "[STXL] 01 ** 7F" gives 7C 01, a hidden 0 and 7F. Reading ends at the first text that is neither
// a name, a pair of hex digits nor stars, and the bytes up to there are returned.
Frame DecodeDirectBytes(std::string_view text, size_t maxBytes) {
    Frame f;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::string_view rest = text.substr(i);
            uint8_t b = 0;
            if (StartsWith(rest, "[STXL]")) b = 0x7C;
            else if (StartsWith(rest, "[ETXL]")) b = 0x7D;
            else if (StartsWith(rest, "[XDLE]")) b = 0x7E;
            else break;
            Push(&f, b, false, maxBytes);
            // The three names are each six characters long.
            i += 6;
            continue;
        }
        if (c == '*' && i + 1 < n && text[i + 1] == '*') {
            Push(&f, 0, true, maxBytes);
            i += 2;
            continue;
        }
        if (c == '.' && text.compare(i, 3, "...") == 0) {
            f.cut = true;
            break;
        }
        const int hi = HexValue(c);
        const int lo = i + 1 < n ? HexValue(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) break;
        Push(&f, static_cast<uint8_t>(hi << 4 | lo), false, maxBytes);
        i += 2;
    }
    return f;
}

// Here characters stand for themselves and a few control bytes have names: "[STX]S12[CR][LF]"
// gives 02 53 31 32 0D 0A. A bracket that opens none of the names is kept as an ordinary byte.
Frame DecodeGatewayBytes(std::string_view text, size_t maxBytes) {
    static const struct {
        const char* name;
        uint8_t byte;
    } kNames[] = {{"[STX]", 0x02}, {"[ETX]", 0x03}, {"[ACK]", 0x06}, {"[LF]", 0x0A}, {"[CR]", 0x0D}};
    Frame f;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '[') {
            bool named = false;
            for (const auto& k : kNames) {
                const size_t len = strlen(k.name);
                if (text.compare(i, len, k.name) == 0) {
                    Push(&f, k.byte, false, maxBytes);
                    i += len;
                    named = true;
                    break;
                }
            }
            if (named) continue;
        }
        // The space belongs to the mark; two stars without it are data.
        if (c == '*' && text.compare(i, 3, "** ") == 0) {
            Push(&f, 0, true, maxBytes);
            i += 3;
            continue;
        }
        // Dots count as the cut mark at the very end alone, since a record may contain them.
        if (c == '.' && i + 3 == n && text.compare(i, 3, "...") == 0) {
            f.cut = true;
            break;
        }
        Push(&f, static_cast<uint8_t>(c), false, maxBytes);
        ++i;
    }
    return f;
}

const char* ResultText(int code) {
    // kNoCode is the reader's own mark for an exchange without an exit line, so it is answered
    // before the library's texts are asked.
    if (code == kNoCode) return "no result logged";
    return vanddll_result_text(code);
}

std::string TimeText(int64_t ms) {
    if (ms < 0) ms = 0;
    const int64_t days = ms / kDayMs;
    const int64_t tod = ms % kDayMs;
    char text[32];
    // Days are added to the hours, so times past midnight keep rising: 90061001 ms reads
    // "25:01:01,001".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", static_cast<int>(tod / 3600000 + days * 24),
                  static_cast<int>(tod / 60000 % 60), static_cast<int>(tod / 1000 % 60), static_cast<int>(tod % 1000));
    return text;
}

// Takes HH:MM, HH:MM:SS or the latter with three digits of milliseconds after a comma or a point.
// "07:30" gives 27000000 and "07:30:15.250" gives 27015250. Any other length is refused, and ms is
// set on success alone.
bool ParseTimeOfDay(std::string_view s, int64_t* ms) {
    if (s.size() < 5 || !Digit(s[0]) || !Digit(s[1]) || s[2] != ':' || !Digit(s[3]) || !Digit(s[4])) return false;
    int64_t value = (Two(s.data()) * 60 + Two(s.data() + 3)) * 60000LL;
    if (Two(s.data()) > 23 || Two(s.data() + 3) > 59) return false;
    if (s.size() > 5) {
        if (s.size() < 8 || s[5] != ':' || !Digit(s[6]) || !Digit(s[7]) || Two(s.data() + 6) > 59) return false;
        value += Two(s.data() + 6) * 1000LL;
        if (s.size() > 8) {
            if (s.size() != 12 || (s[8] != ',' && s[8] != '.') || !Digit(s[9]) || !Digit(s[10]) || !Digit(s[11]))
                return false;
            value += (s[9] - '0') * 100 + Two(s.data() + 10);
        }
    }
    *ms = value;
    return true;
}

}  // namespace tracelog

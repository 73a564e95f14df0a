// SPDX-License-Identifier: MIT
// A library line taken by its function name and text: the link's open lines,
// the dispatcher's command lines, and the rest handed to the Direct or the
// gateway lines. A line of a kind the reader does not know changes nothing,
// so a log of a newer library still reads.
#include "reader_state.h"

namespace tracelog {

// Sorts one split log line by its level and function name and turns it into changes of the
// reader's state. Level 0 lines describe the link, which outlives the commands. Lines of level 6
// and up open an exchange and, at the exit code, flush it to the sink. The levels between go to
// gatewayLine or directLine, which fill the exchange with requests, sends and replies. Serial
// bytes are taken ahead of the level tests and gather in received until a later line closes them
// into a reply.
void Reader::State::line(const TraceLine& l, int64_t now) {
    const std::string_view f = l.function;
    const std::string_view t = l.text;
    // A line moves the end of the exchange under way even when no branch below knows it.
    if (open) {
        ex.lastMessage = l.number;
        ex.endMs = now;
    }

    // Hot lines first: one per byte the serial collector receives.
    if (Is(f, "Read carac")) {
        if (!StartsWith(t, "Caracter Rebut ")) return;
        // Has to come before the byte is stored, because begin empties received.
        ensure(l, now);
        markLink(Link::Serial);
        std::string_view hex = t.substr(15);
        // The first byte's time becomes the reply's time in closeReceived, so a reply's delay runs
        // to the start of the answer.
        if (received.empty()) receivedAt = now;
        if (received.size() >= limits.maxFrame) {
            received.cut = true;
            return;
        }
        // A hidden byte takes its place as 0 with its flag set, so bytes and hidden keep the same
        // length and later positions stay right.
        if (hex == "**") {
            received.bytes.push_back(0);
            received.hidden.push_back(true);
            return;
        }
        const int hi = hex.size() == 2 ? HexDigit(hex[0]) : -1;
        const int lo = hex.size() == 2 ? HexDigit(hex[1]) : -1;
        if (hi >= 0 && lo >= 0) {
            received.bytes.push_back(static_cast<char>(hi << 4 | lo));
            received.hidden.push_back(false);
        }
        return;
    }

    // The link.
    if (l.level == 0) {
        if (StartsWith(t, "Open Device at ")) {
            const std::string_view rest = t.substr(15);
            const size_t close = rest.find(") - ");
            address = std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
            link = rest.find(" - ScaleVand") != std::string_view::npos ? Link::Gateway : Link::Serial;
            return;
        }
        if (StartsWith(t, "Conexi") && t.find("UDP Socket") != std::string_view::npos) {
            link = Link::Udp;
            udpIp.clear();
            udpPort.clear();
            address.clear();
            return;
        }
        if (StartsWith(t, "Port Desti: ") || StartsWith(t, "Ip Desti: ")) {
            if (t[0] == 'P') udpPort = std::string(t.substr(12));
            else udpIp = std::string(t.substr(10));
            // The two lines may come in either order: a port alone gives ":port", and the address
            // line then completes it.
            address = udpIp + (udpPort.empty() ? "" : ":" + udpPort);
            if (open && ex.link == Link::Udp) ex.address = address;
            return;
        }
        return;
    }

    // Commands.
    if (l.level >= 6) {
        if ((Is(f, "ExeCmdDire") || Is(f, "ExeCmdVand")) && l.kind == 'i') {
            begin(l, now);
            ex.description = std::string(t.substr(0, limits.maxRecordLength));
            if (f[6] == 'V') markLink(Link::Gateway);
            // NAME MODE scale first last extra
            size_t at = t.find(' ');
            ex.operation = std::string(t.substr(0, at));
            int numbers[4] = {-1, -1, -1, -1};
            int count = 0;
            while (at != std::string_view::npos && at < t.size()) {
                const size_t from = at + 1;
                at = t.find(' ', from);
                std::string_view word = t.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
                if (word.empty()) continue;
                // The mode letter counts only ahead of the first number. "NAME T 1 5 9 2" gives
                // mode T, scale 1, first 5, last 9 and extra 2; "NAME 1 7" gives scale 1 and extra
                // 7.
                if (ex.mode == 0 && count == 0 && (word == "S" || word == "T")) {
                    ex.mode = word[0];
                    continue;
                }
                int v = 0;
                if (count < 4 && NumberAfter(word, "", &v)) numbers[count++] = v;
            }
            ex.scale = numbers[0];
            if (count >= 3) {
                ex.first = numbers[1];
                ex.last = numbers[2];
                if (count >= 4) ex.extra = numbers[3];
            } else if (count == 2) {
                ex.extra = numbers[1];
            }
            return;
        }
        if (Is(f, "ExeCmd")) {
            int code = 0;
            if (NumberAfter(t, "Exit ExeCmd with code ", &code)) {
                // An exit whose command line was not seen still yields an exchange, so its result
                // is not lost.
                ensure(l, now);
                ex.result = code;
                ex.complete = true;
                ex.lastMessage = l.number;
                ex.endMs = now;
                flush();
                return;
            }
            if (l.kind == 'e') {
                ensure(l, now);
                error(t);
            }
            return;
        }
        if (t == "Execute IFack" || t == "Execute SetLin") {
            begin(l, now);
            ex.description = std::string(t.substr(8));
            ex.operation = t == "Execute IFack" ? "IFACK" : "SETLIN";
            markLink(Link::Gateway);
            return;
        }
        return;
    }

    // Returns here so that directLine does not list an error line of this function among the
    // exchange's errors.
    if (Is(f, "settimeout")) return;

    // The Exe prefixes count as gateway lines at level 5 alone; at other levels they fall through
    // to directLine.
    if (Is(f, "EscribirCa") || Is(f, "LeerCarsPu") || Is(f, "wrimodr") || Is(f, "wrimodw") || Is(f, "wrinomod") ||
        Is(f, "ExeIFack") || Is(f, "ExeIfack") || Is(f, "SetLin") || Is(f, "EnviaAnali") ||
        (l.level == 5 && (StartsWith(f, "ExeReadVan") || StartsWith(f, "ExeWriteVa") || StartsWith(f, "ExeBVand") ||
                          StartsWith(f, "ExeLVand") || StartsWith(f, "ExeLabelVa")))) {
        gatewayLine(l, now);
        return;
    }
    directLine(l, now);
}

}  // namespace tracelog

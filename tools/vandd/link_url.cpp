// SPDX-License-Identifier: MIT
#include "link_url.h"

#include <cstdlib>
#include <vector>

namespace vandd {
namespace {

// Parses a scale's link from the configuration into a LinkUrl. ParseLinkUrl() resets url, cuts off
// the scheme and then handles UDP itself, or takes the device path and hands what follows the '?'
// to Query(). The first fault ends the work with false and a reason in why, and url may then be
// partly filled. Number() reads the port and the numeric settings: digits only, no sign or blank,
// and at most nine of them, so that strtol() cannot overflow.
bool Number(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out >= low && out <= high;
}

// Items are cut at '&' and split at their first '='. An empty query passes, as does a '&' after
// the last item; "&&" is refused as an item without '='. Of a repeated name the last value stays.
bool Query(const std::string& query, LinkUrl& url, bool gateway, std::string& why) {
    size_t at = 0;
    while (at < query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(at, end - at);
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            why = "\"" + item + "\" is not NAME=VALUE";
            return false;
        }
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        long n = 0;
        if (name == "baud") {
            if (!Number(value, 1, 1000000, n)) {
                why = "baud \"" + value + "\" is not a line speed";
                return false;
            }
            url.baud = static_cast<int>(n);
        } else if (name == "framing") {
            if (value.size() < 3 || value.size() > 5) {
                why = "framing \"" + value + "\" is not like 8N1";
                return false;
            }
            url.framing = value;
        } else if (name == "line" && gateway) {
            // Reached for gateway links only; on a serial link "line" ends up among the unknown
            // settings.
            if (!Number(value, 1, 4, n)) {
                why = "line \"" + value + "\" is not a gateway line 1-4";
                return false;
            }
            url.line = static_cast<int>(n);
        } else {
            why = "unknown setting \"" + name + "\"";
            return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace

std::string LinkUrl::key() const {
    if (kind == Kind::Udp) return "udp://" + host + ":" + std::to_string(port);
    return std::string(kind == Kind::Serial ? "serial://" : "gateway://") + device;
}

bool ParseLinkUrl(const std::string& text, LinkUrl& url, std::string& why) {
    url = LinkUrl{};
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) {
        why = "\"" + text + "\" is no link: udp://HOST[:PORT], serial:///dev/X or gateway:///dev/X";
        return false;
    }
    const std::string kind = text.substr(0, scheme), rest = text.substr(scheme + 3);
    if (kind == "udp") {
        url.kind = LinkUrl::Kind::Udp;
        if (rest.find_first_of("/?@") != std::string::npos) {
            why = "a UDP link is udp://HOST[:PORT], nothing after it";
            return false;
        }
        // Without a colon rfind() gives npos, substr() takes all of rest as the host, and the port
        // stays 4001. A colon with nothing after it is refused, as Number() takes no empty text.
        const size_t colon = rest.rfind(':');
        url.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            long port = 0;
            if (!Number(rest.substr(colon + 1), 1, 65535, port)) {
                why = "port \"" + rest.substr(colon + 1) + "\" is not 1-65535";
                return false;
            }
            url.port = static_cast<unsigned>(port);
        }
        if (url.host.empty()) {
            why = "a UDP link names a host";
            return false;
        }
        return true;
    }
    if (kind != "serial" && kind != "gateway") {
        why = "unknown link kind \"" + kind + "\": udp, serial or gateway";
        return false;
    }
    url.kind = kind == "serial" ? LinkUrl::Kind::Serial : LinkUrl::Kind::Gateway;
    const size_t q = rest.find('?');
    url.device = rest.substr(0, q);
    if (url.device.empty() || url.device[0] != '/') {
        why = "a serial link names a device path: " + kind + ":///dev/ttyS0";
        return false;
    }
    return q == std::string::npos || Query(rest.substr(q + 1), url, url.kind == LinkUrl::Kind::Gateway, why);
}

}  // namespace vandd

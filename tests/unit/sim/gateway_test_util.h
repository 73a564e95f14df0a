// SPDX-License-Identifier: MIT
// Gateway bytes for the box's tests, written the way the frame log shows
// them: printable characters as they stand, control bytes by name (<STX>,
// <ACK>, <CR> ...) and any other byte as <xx> in hex. The check digits are
// worked out here, apart from the box's own codec.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "vandsim/engine.h"

namespace gwtest {

using vandsim::Bytes;

inline Bytes wire(const std::string& text) {
    static const std::map<std::string, uint8_t> names = {
        {"NUL", 0x00}, {"STX", 0x02}, {"ETX", 0x03}, {"EOT", 0x04}, {"ENQ", 0x05},
        {"ACK", 0x06}, {"LF", 0x0A},  {"CR", 0x0D},  {"NAK", 0x15},
    };
    Bytes out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text[i] == '<' ? text.find('>', i) : std::string::npos;
        if (close == std::string::npos) {
            out.push_back(static_cast<uint8_t>(text[i]));
            continue;
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        const auto found = names.find(name);
        out.push_back(found != names.end() ? found->second
                                           : static_cast<uint8_t>(std::strtoul(name.c_str(), nullptr, 16)));
        i = close;
    }
    return out;
}

// The byte sum of the text modulo 100, as two digits.
inline std::string digits(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    sum %= 100;
    return std::string{static_cast<char>('0' + sum / 10), static_cast<char>('0' + sum % 10)};
}

// A frame of the PC or a special answer: STX, text, its check digits, ETX.
inline std::string frame(const std::string& text) { return "<STX>" + text + digits(text) + "<ETX>"; }

// A record frame: STX, the line, CR LF, check digits over the line, ETX.
inline std::string recordFrame(const std::string& line) {
    return "<STX>" + line + "<CR><LF>" + digits(line) + "<ETX>";
}

inline const char* kEndFrame = "<STX><EOT><CR><LF>04<ETX>";

inline Bytes joined(const std::vector<vandsim::Reply>& replies) {
    Bytes all;
    for (const vandsim::Reply& r : replies) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return all;
}

}  // namespace gwtest

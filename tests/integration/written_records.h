// SPDX-License-Identifier: MIT
// The records that reached the simulated scale, read back from its frame log
// (one hex line per request) by the simulator's wire rules.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/wire.h"

struct WrittenRecord {
    uint8_t address = 0;
    uint8_t letter = 0;
    uint8_t file = 0;
    unsigned record = 0;
    uint8_t selector = 0;
    std::vector<uint8_t> data;  // between the header and the checksum

    bool operator==(const WrittenRecord& o) const {
        return address == o.address && letter == o.letter && file == o.file && record == o.record &&
               selector == o.selector && data == o.data;
    }
};

inline std::ostream& operator<<(std::ostream& os, const WrittenRecord& r) {
    os << "{addr " << int(r.address) << " '" << char(r.letter) << "' file " << int(r.file) << " record "
       << r.record << " sel " << int(r.selector) << " data";
    for (uint8_t b : r.data) os << ' ' << std::hex << int(b) << std::dec;
    return os << '}';
}

inline std::vector<uint8_t> HexBytes(const std::string& line) {
    std::vector<uint8_t> out;
    std::istringstream in(line);
    std::string pair;
    while (in >> pair) out.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
    return out;
}

// One serial frame of the log as the request it carries.
inline WrittenRecord RequestOf(const std::string& line) {
    const std::vector<uint8_t> body = testwire::Body(HexBytes(line));
    WrittenRecord r;
    if (body.size() < 8) return r;
    r.address = body[0];
    r.letter = body[2];
    r.file = body[3];
    r.record = body[4] | (body[5] << 8);
    r.selector = body[6];
    r.data.assign(body.begin() + 7, body.end() - 1);
    return r;
}

inline std::vector<WrittenRecord> RequestsOf(const std::vector<std::string>& log) {
    std::vector<WrittenRecord> out;
    for (const std::string& line : log) out.push_back(RequestOf(line));
    return out;
}

// SPDX-License-Identifier: MIT
// Simulated scales set up for a line survey: the configuration records each
// one answers, and the information line the survey makes of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vandsim/engine.h"

namespace {

using vandsim::Bytes;

// The configuration records of one scale: the scale count and kind (two
// decimal digits in one byte each) and a name.
struct ScaleSetUp {
    unsigned scale;
    int count;
    int kind;
    const char* name;
};

inline uint8_t Bcd(int n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); }

inline void PutConfiguration(vandsim::Engine& engine, const ScaleSetUp& s) {
    Bytes type4(36, 0), type0(36, 0), type2(36, 0);
    type4[15] = Bcd(s.count);
    type4[16] = Bcd(s.kind);
    type4[21] = 0x01;  // field 10: digits 53 and 54, "12": 18
    type4[22] = 0x20;
    type4[24] = 0x12;  // field 9: bytes 23 to 25
    type4[25] = 0x34;
    std::memcpy(type0.data(), s.name, std::strlen(s.name));
    type0[18] = 0x2A;
    type2[0] = 0x03;
    type2[1] = 0x06;
    type2[4] = 0x0F;
    type2[8] = 0x12;
    type2[9] = 0x34;
    type2[12] = 0x56;
    ASSERT_TRUE(engine.putRecord(s.scale, 3, 0, type4));
    ASSERT_TRUE(engine.putRecord(s.scale, 11, 0, type0));
    ASSERT_TRUE(engine.putRecord(s.scale, 25, 0, type2));
}

// The information line of a scale put there by PutConfiguration.
inline std::string Info(unsigned number, const char* name, int kind) {
    char line[96];
    std::snprintf(line, sizeof line, "T %02u %s 0042 03 06 15 1234 56 %02d 001234 0018\r\n", number, name, kind);
    return line;
}

}  // namespace

// SPDX-License-Identifier: MIT
// A line of scales for the survey: configuration records by gateway line and
// scale number, rendered as the configuration lines cfg gives in mode 'T'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/survey_link.h"

using Bytes = std::vector<uint8_t>;

// Two decimal digits in one byte, as the scale keeps counts and kinds.
inline uint8_t Bcd(int n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); }

struct FakeScaleConfig {
    Bytes scale;  // type 4, 36 bytes
    Bytes names;  // type 0, 33 bytes
    Bytes setup;  // type 2, 33 bytes
    bool namesFail = false;
    bool setupFail = false;
};

// A scale with a name, the name's field 2 value 42 and the kind and count
// given; its type-2 record is all zeros.
inline FakeScaleConfig PlainScale(int count, int kind) {
    FakeScaleConfig c;
    c.scale.assign(36, 0);
    c.scale[15] = Bcd(count);
    c.scale[16] = Bcd(kind);
    c.names.assign(33, 0);
    const char* name = "SCALE";
    std::memcpy(c.names.data(), name, std::strlen(name));
    c.names[18] = 0x2A;
    c.setup.assign(33, 0);
    return c;
}

// The information line of a PlainScale.
inline std::string PlainInfo(int number, int kind) {
    char line[80];
    std::snprintf(line, sizeof line, "T %02d SCALE 0042 00 00 00 0000 00 %02d 000000 0000\r\n", number, kind);
    return line;
}

class FakeSurveyLine : public SurveyLink {
public:
    // By gateway line (0 for a Direct line) and scale number.
    std::map<std::pair<int, int>, FakeScaleConfig> scales;
    std::string layout;          // the box's text, EOT included
    int32_t layoutResult = 0;
    std::set<int32_t> refusedSelectors;
    std::vector<std::string> calls;

    int32_t ReadConfiguration(int32_t scale, int32_t type, char* line, int room) override {
        calls.push_back("cfg " + std::to_string(scale) + " " + std::to_string(type));
        const auto it = scales.find({selected_, scale});
        const FakeScaleConfig* c = it == scales.end() ? nullptr : &it->second;
        const Bytes* data = c == nullptr          ? nullptr
                            : type == 4           ? &c->scale
                            : type == 0           ? (c->namesFail ? nullptr : &c->names)
                            : type == 2           ? (c->setupFail ? nullptr : &c->setup)
                                                  : nullptr;
        if (data == nullptr) {
            // A failed read may leave a part of a line behind.
            std::snprintf(line, static_cast<size_t>(room), "T %02d 0000 %s", scale, std::string(70, '9').c_str());
            return 3;
        }
        std::string text = "T " + std::string(scale < 10 ? "0" : "") + std::to_string(scale % 100) + " 0000 ";
        char pair[3];
        for (uint8_t b : *data) {
            std::snprintf(pair, sizeof pair, "%02X", b);
            text += pair;
        }
        text += "\r\n";
        std::snprintf(line, static_cast<size_t>(room), "%s", text.c_str());
        return 0;
    }
    int32_t SelectLine(int32_t scale) override {
        calls.push_back("SetLin " + std::to_string(scale));
        if (refusedSelectors.count(scale) != 0) return 3;
        selected_ = scale <= 9 ? 0 : scale <= 18 ? 1 : scale <= 28 ? 2 : 3;
        return 0;
    }
    int32_t RequestLineLayout(char* text) override {
        calls.push_back("layout");
        if (layoutResult != 0) return layoutResult;
        std::snprintf(text, 124, "%s", layout.c_str());
        return 0;
    }

private:
    int selected_ = 0;
};

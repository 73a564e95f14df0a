// SPDX-License-Identifier: MIT
// Whatever a line of scales or a gateway box tells a survey: the box's line
// layout text and the configuration lines that the reads return, through
// ltest and both forms of analin, into buffers of exactly the sizes the
// header gives.
//
// Input: byte 0 picks numM, byte 1 the device type of the Direct form; the
// next 124 bytes are the line layout text as it is, whatever it holds; the
// rest are the configuration lines, each read taking the next up to 255
// bytes (a piece ends at a NUL or LF in the input), a read failing when its
// piece starts with 0xFF or the input is used up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/line_analysis.h"
#include "records/scale_info.h"

namespace {

class FuzzLine : public SurveyLink {
public:
    FuzzLine(const uint8_t* data, size_t n) : data_(data), n_(n) {}

    int32_t ReadConfiguration(int32_t, int32_t, char* line, int room) override {
        if (at_ >= n_ || data_[at_] == 0xFF) {
            ++at_;
            return 3;
        }
        int k = 0;
        while (at_ < n_ && k < room - 1 && k < 255) {
            const uint8_t b = data_[at_++];
            if (b == 0) break;
            line[k++] = static_cast<char>(b);
            if (b == '\n') break;
        }
        line[k] = '\0';
        return 0;
    }
    int32_t SelectLine(int32_t) override { return at_ < n_ && data_[at_] == 0xFE ? (++at_, 3) : 0; }
    int32_t RequestLineLayout(char* text) override {
        std::memcpy(text, layout_, kLineLayoutTextSize);
        return 0;
    }

    uint8_t layout_[kLineLayoutTextSize] = {};

private:
    const uint8_t* data_;
    size_t n_;
    size_t at_ = 0;
};

// The rooms the header documents: 111 bytes of S entries, 33 of ltest,
// 35 (Direct) or 33 (gateway) of scale kinds, and a line per scale polled.
constexpr size_t kSEntriesRoom = 111;
constexpr size_t kLtestRoom = 33;
constexpr size_t kDirectKindsRoom = 35;
constexpr size_t kGatewayKindsRoom = 33;
constexpr size_t kInfoRoom = 36 * kMaxScaleInfoLine + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 + kLineLayoutTextSize) return 0;
    const int32_t numM = static_cast<int8_t>(data[0]);
    const int32_t deviceType = 1 + data[1] % 2;
    const uint8_t* rest = data + 2 + kLineLayoutTextSize;
    const size_t restSize = size - 2 - kLineLayoutTextSize;

    std::vector<char> s(kSEntriesRoom), k(kDirectKindsRoom), info(kInfoRoom), l(kLtestRoom);
    {
        FuzzLine line(rest, restSize);
        LineTest(line, l.data());
    }
    {
        FuzzLine line(rest, restSize);
        AnalinDirect(line, numM, deviceType, s.data(), k.data(), info.data());
    }
    {
        FuzzLine line(rest, restSize);
        std::memcpy(line.layout_, data + 2, kLineLayoutTextSize);
        std::vector<char> gk(kGatewayKindsRoom);
        AnalinGateway(line, s.data(), gk.data(), info.data());
    }
    return 0;
}

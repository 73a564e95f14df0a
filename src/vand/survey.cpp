// SPDX-License-Identifier: MIT
// The line survey of a handle, as a structure, and the quick line test.
#include <cstring>
#include <string>
#include <vector>

#include "records/cp1252.h"
#include "records/scale_info.h"
#include "vand/handle.h"
#include "vand/survey_result.h"

namespace {

// A scale's information line in UTF-8: as many whole characters as its
// field holds.
void InfoAsUtf8(char* info, size_t size) {
    const size_t n = std::strlen(info);
    size_t kept = 0;
    for (size_t bytes = 0; kept < n; ++kept) {
        bytes += cp1252::Utf8Length(info + kept, 1);
        if (bytes > size - 1) break;
    }
    std::string utf8;
    cp1252::AppendUtf8(info, kept, utf8);
    std::memcpy(info, utf8.c_str(), utf8.size() + 1);
}

}  // namespace

extern "C" {

int vand_survey_line(vand_t* h, int m_scales, vand_survey* out) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (out == nullptr || m_scales < 0 || m_scales > 32) return VAND_E_ARGUMENT;
        // Room for every line each text can hold (see records/line_analysis.h).
        char entries[128] = {};
        char kinds[64] = {};
        std::vector<char> info(static_cast<size_t>(kMaxScaleInfoLine + 2) * (VAND_SURVEY_MAX_SCALES + 2), '\0');
        self.params().numM = m_scales;
        const int result = self.app().analin(entries, kinds, info.data());
        info.back() = '\0';
        ReadSurveyTexts(entries, kinds, info.data(), out);
        if (self.textEncoding == VAND_TEXT_UTF8)
            for (size_t i = 0; i < out->scale_count; ++i) InfoAsUtf8(out->scales[i].info, sizeof out->scales[i].info);
        return result;
    });
}

int vand_line_test(vand_t* h, char* buf, size_t size, size_t* needed) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (buf == nullptr && size != 0) return VAND_E_ARGUMENT;
        char text[64] = {};
        const int result = self.app().ltest(text);
        text[sizeof text - 1] = '\0';
        const size_t length = std::strlen(text);
        if (needed != nullptr) *needed = length + 1;
        if (length + 1 > size) return result != VAND_OK ? result : VAND_E_BUFFER;
        std::memcpy(buf, text, length + 1);
        return result;
    });
}

}  // extern "C"

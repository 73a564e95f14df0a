// SPDX-License-Identifier: MIT
#include "vand/survey_result.h"

#include <cstring>

namespace {

// "S<d>>L<line>p5": the line of entry d, or -1 for "L?".
void ReadEntries(const char* t, vand_survey* out) {
    for (int& line : out->s_entry_line) line = -1;
    while (t != nullptr && *t != '\0') {
        if (t[0] == 'S' && t[1] >= '0' && t[1] <= '9' && t[2] == '>' && t[3] == 'L' && t[4] >= '0' && t[4] <= '9') {
            out->s_entry_line[t[1] - '0'] = t[4] - '0';
        }
        t = std::strchr(t, '\n');
        if (t != nullptr) ++t;
    }
}

}  // namespace

void ReadSurveyTexts(const char* sEntries, const char* kinds, const char* info, vand_survey* out) {
    std::memset(out, 0, sizeof *out);
    ReadEntries(sEntries, out);
    size_t k = 0;
    for (; kinds != nullptr && kinds[k] != '\0' && k + 1 < sizeof out->kinds; ++k) out->kinds[k] = kinds[k];
    out->kind_count = k;

    const char* t = info;
    while (t != nullptr && *t != '\0' && out->scale_count < VAND_SURVEY_MAX_SCALES) {
        const char* end = std::strstr(t, "\r\n");
        const size_t length = end != nullptr ? static_cast<size_t>(end - t) : std::strlen(t);
        if (length > 2 && t[0] == 'T' && t[1] == ' ') {
            int number = 0;
            size_t i = 2;
            for (; i < length && i < 6 && t[i] >= '0' && t[i] <= '9'; ++i) number = number * 10 + (t[i] - '0');
            if (i > 2) {
                vand_scale_entry& e = out->scales[out->scale_count++];
                e.number = number;
                e.kind = static_cast<size_t>(number) < out->kind_count ? out->kinds[number] : '?';
                const size_t n = length < sizeof e.info - 1 ? length : sizeof e.info - 1;
                std::memcpy(e.info, t, n);
                e.info[n] = '\0';
            }
        }
        if (end == nullptr) break;
        t = end + 2;
    }
}

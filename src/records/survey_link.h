// SPDX-License-Identifier: MIT
// What a survey of the line needs of the link: configuration reads in mode
// 'T' and, for a gateway device, the box's line control. The application
// object provides it over the open link; tests provide scripted lines.
#pragma once

#include <cstdint>

class SurveyLink {
public:
    virtual ~SurveyLink() = default;
    // cfg in mode 'T', records 0 to 0, of scale and type (4, 0 or 2): its
    // text line at line, which has room bytes. Nothing goes past the room.
    virtual int32_t ReadConfiguration(int32_t scale, int32_t type, char* line, int room) = 0;
    // SetLin with a scale number of the line to select.
    virtual int32_t SelectLine(int32_t scale) = 0;
    // EnviaAnalinVAND: the box's line layout text, EOT included, into text
    // (kLineLayoutTextSize bytes).
    virtual int32_t RequestLineLayout(char* text) = 0;
};

// SPDX-License-Identifier: MIT
#include "interface/refusals.h"

#include <cstdio>

#include "vanddll.h"
#include "records/record_templates.h"
#include "trace/trace.h"

namespace {

// What the request header carries: a record number in two bytes. A number
// beyond them would be cut short on the wire and reach another record.
constexpr int32_t kLastRecord = 0xFFFF;
// A scale holds labels 0 to 9; the selector byte that names one would carry
// more, and reach no label there is.
constexpr int32_t kLastLabel = 9;

}  // namespace

int32_t RefusedRecords(const char* function, int32_t first, int32_t last) {
    if (first >= 0 && first <= kLastRecord && last >= 0 && last <= kLastRecord) return 0;
    char text[96];
    std::snprintf(text, sizeof text, "Records %d to %d outside 0 to %d", first, last, kLastRecord);
    TraceLine(TraceLevel::Command, TraceKind::Error, function, text);
    return VANDDLL_E_RANGE;
}

int32_t RefusedSelector(const char* function, int32_t selector, bool fits) {
    if (fits) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "Selector %d outside what the request carries", selector);
    TraceLine(TraceLevel::Command, TraceKind::Error, function, text);
    return VANDDLL_E_RANGE;
}

int32_t RefusedLineScale(const char* function, int32_t scale) {
    if (scale >= 0 && scale <= kLastLineScale) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "Scale %d outside 0 to %d of the text line", scale, kLastLineScale);
    TraceLine(TraceLevel::Command, TraceKind::Error, function, text);
    return VANDDLL_E_RANGE;
}

int32_t RefusedLabelNumber(const char* function, int32_t label) {
    if (label >= 0 && label <= kLastLabel) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "Label %d outside 0 to %d", label, kLastLabel);
    TraceLine(TraceLevel::Command, TraceKind::Error, function, text);
    return VANDDLL_E_RANGE;
}

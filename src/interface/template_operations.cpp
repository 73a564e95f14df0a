// SPDX-License-Identifier: MIT
// clrvnx, clrmerm, clrcmd and delplu: ordinary write commands whose one text
// line comes from a built-in template instead of the caller.
#include "vanddll.h"
#include "interface/refusals.h"
#include "interface/scale_link_app.h"
#include "records/record_templates.h"

namespace {

constexpr int32_t kListRecords = 32;
// delplu from this selector on deletes the record and then its sub-records
// 1 to selector - 90.
constexpr int32_t kSubRecordSelector = 90;

// The delete line names a sub-record by one digit: selectors 1 to 9 delete
// that sub-record, 0 and 90 the record itself, 91 to 99 the record and its
// sub-records 1 to 9. Any other selector would come out as a character that
// the translation reads as 0, deleting the record itself instead of the
// sub-record asked for.
bool DeleteSelectorFits(int32_t selector) {
    return (selector >= 0 && selector <= 9) || (selector >= kSubRecordSelector && selector <= kSubRecordSelector + 9);
}

}  // namespace

int32_t CScaleLinkApp::clrvnx(int32_t mode, int32_t scale) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    if (int32_t refused = RefusedLineScale("clrvnx", scale)) return refused;
    char line[kClearLineRoom];
    CopyClearLine(ClearLine::Totals, mode, scale, line);
    SetCommand(46, 30, 'Q', 30);
    return ExeCmd(mode, scale, 0, 0, line, 0);
}

int32_t CScaleLinkApp::clrmerm(int32_t mode, int32_t scale, int32_t flag) {
    return ClearList(48, mode, scale, flag, "clrmerm");
}

int32_t CScaleLinkApp::clrcmd(int32_t mode, int32_t scale, int32_t flag) {
    return ClearList(46, mode, scale, flag, "clrcmd");
}

int32_t CScaleLinkApp::ClearList(int32_t file, int32_t mode, int32_t scale, int32_t flag, const char* function) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    if (int32_t refused = RefusedLineScale(function, scale)) return refused;
    char line[kClearLineRoom];
    CopyClearLine(flag != 0 ? ClearLine::ListNinetyNine : ClearLine::ListZero, mode, scale, line);
    int32_t result = 0;
    for (int32_t n = 0; n < kListRecords && result == 0; ++n) {
        PatchLineNumber(line, kListRecordAt, kListRecordWidth, n);
        SetCommand(21, file, 'Q', file);
        // Either range lets through exactly the line's record n.
        result = file == 48 ? ExeCmd(mode, scale, 0, kListRecords - 1, line, flag)
                            : ExeCmd(mode, scale, n, n, line, flag);
    }
    return result;
}

int32_t CScaleLinkApp::delplu(int32_t mode, int32_t scale, int32_t first, int32_t last, int32_t selector) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    int32_t refused = RefusedLineScale("delplu", scale);
    if (refused == 0) refused = RefusedRecords("delplu", first, last);
    if (refused == 0) refused = RefusedSelector("delplu", selector, DeleteSelectorFits(selector));
    if (refused != 0) return refused;
    char line[kClearLineRoom];
    CopyClearLine(ClearLine::PluDelete, mode, scale, line);
    SetCommand(39, 59, 'Q', 1);
    if (first > last) return 0;

    int32_t result = 0;
    for (int32_t n = first; n <= last && result == 0; ++n) {
        PatchLineNumber(line, kPluRecordAt, kPluRecordWidth, n);
        PatchDeleteSelector(line, selector < kSubRecordSelector ? selector : 0);
        result = ExeCmd(mode, scale, n, n, line, 0);
        for (int32_t k = 1; selector > kSubRecordSelector && k <= selector - kSubRecordSelector && result == 0; ++k) {
            PatchDeleteSelector(line, k);
            result = ExeCmd(mode, scale, n, n, line, k);
        }
    }
    return result;
}

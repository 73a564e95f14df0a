// SPDX-License-Identifier: MIT
// The operation catalogue: the command each exported transfer sets up.
#include <cstdio>
#include <cstring>

#include "core/link_settings.h"
#include "vanddll.h"
#include "gateway/line_control.h"
#include "interface/operation_shapes.h"
#include "interface/refusals.h"
#include "interface/scale_link_app.h"
#include "trace/trace.h"

namespace {

// plr from this selector on reads sub-records 0 to selector - 90, each sent
// as the selector byte. The selector itself is one byte on a Direct link, so
// a larger one is refused although its sub-records would still fit; through
// a gateway it travels as four decimal digits.
constexpr int32_t kSubRecordSelector = 90;
constexpr int32_t kLastGatewaySelector = 9999;
constexpr int32_t kLastSelector = 0xFF;

constexpr int32_t kLabelFile = 47;

bool PluSelectorFits(int32_t selector, int32_t deviceType) {
    if (selector < 0) return false;
    if (selector < kSubRecordSelector) return true;
    if (deviceType == 0) return selector <= kLastGatewaySelector;
    return selector <= kLastSelector;
}

// Six decimal digits and nothing more: the scale takes them as packed BCD.
bool SixDigits(const char* text) {
    for (int i = 0; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return text[6] == '\0';
}

}  // namespace

int32_t CScaleLinkApp::Transfer(int32_t file, int32_t letter, int32_t recLen, int layout,
                                int32_t mode, int32_t scale, int32_t first, int32_t last,
                                char* buffer, int32_t extra) {
    if (LinkOpen()) {
        int32_t refused = RefusedRecords("Transfer", first, last);
        // A label command sends its extra value as the selector byte.
        if (refused == 0 && file == kLabelFile) refused = RefusedLabelNumber("Transfer", extra);
        if (refused != 0) return refused;
    }
    SetCommand(recLen, layout, letter, file);
    return ExeCmd(mode, scale, first, last, buffer, extra);
}

int32_t CScaleLinkApp::plr(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                           int32_t selector) {
    if (LinkOpen()) {
        int32_t refused = RefusedRecords("plr", first, last);
        if (refused == 0) refused = RefusedSelector("plr", selector, PluSelectorFits(selector, Params().deviceType));
        if (refused != 0) return refused;
    }
    SetCommand(39, 1, 'P', 1);
    if (selector < 90) return ExeCmd(mode, scale, first, last, buffer, selector);
    if (first > last) return 0;
    if (buffer == nullptr) return ExeCmd(mode, scale, first, first, buffer, 0);

    // Each command appends at the end of the text so far. The flow leaves
    // pBuffer at its own lines (or behind them), carried along when the
    // area of a library read grows and moves, so p is taken from there.
    int32_t result = 0;
    char* p = buffer;
    for (int32_t r = first; r <= last && result == 0; ++r) {
        if (Params().deviceType != 0) {
            for (int32_t s = 0; s <= selector - 90 && result == 0; ++s) {
                SetCommand(39, 1, 'P', 1);
                result = ExeCmd(mode, scale, r, r, p, s);
                if (result == 0) p = pBuffer + std::strlen(pBuffer);
            }
        } else {
            SetCommand(39, 1, 'P', 1);
            result = ExeCmd(mode, scale, r, r, p, selector);
            if (result == 0) p = pBuffer + std::strlen(pBuffer);
        }
        if (r == INT32_MAX) break;
    }
    return result;
}

int32_t CScaleLinkApp::ivar(int32_t mode, int32_t scale, int32_t first, int32_t last,
                            char* buffer) {
    return Transfer(33, 'P', 9, 33, mode, scale, first, last > 3 ? 3 : last, buffer);
}

int32_t CScaleLinkApp::lotr(int32_t mode, int32_t scale, int32_t first, char* buffer) {
    return Transfer(40, 'P', 43, 40, mode, scale, first, 0, buffer);
}

int32_t CScaleLinkApp::bob(int32_t letter, int32_t mode, int32_t scale, int32_t first,
                           int32_t last, char* buffer, int32_t type) {
    const OperationShape shape = BobShape(type);
    return Transfer(shape.file, letter, shape.recLen, shape.layout, mode, scale, first, last, buffer);
}

int32_t CScaleLinkApp::cfg(int32_t mode, int32_t scale, int32_t type, char* buffer) {
    const OperationShape shape = ConfigurationShape(type);
    return Transfer(shape.file, 'P', shape.recLen, shape.layout, mode, scale, 0, 0, buffer, type);
}

int32_t CScaleLinkApp::cfgmr(int32_t mode, int32_t scale, int32_t type, char* buffer) {
    const OperationShape shape = ConfigurationMemoryShape(type, false);
    return Transfer(shape.file, 'P', shape.recLen, shape.layout, mode, scale, 0, 0, buffer, type);
}

int32_t CScaleLinkApp::cfgmw(int32_t mode, int32_t scale, int32_t type, char* buffer) {
    const OperationShape shape = ConfigurationMemoryShape(type, true);
    return Transfer(shape.file, 'Q', shape.recLen, shape.layout, mode, scale, 0, 1, buffer, type);
}

int32_t CScaleLinkApp::eprom(int32_t letter, char* buffer) {
    return Transfer(63, letter, 43, 63, 'T', 0, 0, 0, buffer);
}

int32_t CScaleLinkApp::bloq(int32_t mode, int32_t scale) {
    return Transfer('H', 'J', 9, kNoLayout, mode, scale, 0, 0, nullptr, 255);
}

int32_t CScaleLinkApp::clrgt(int32_t mode, int32_t scale, int32_t value) {
    // The value travels in one byte: a larger one would clear other totals
    // than asked for.
    if (LinkOpen()) {
        if (int32_t refused = RefusedSelector("clrgt", value, value >= 0 && value <= kLastSelector)) return refused;
    }
    return Transfer('J', 'J', 9, kNoLayout, mode, scale, 0, 0, nullptr, value);
}

int32_t CScaleLinkApp::pass(int32_t mode, int32_t scale, char* buffer) {
    // A missing password is ExeCmd's to refuse, as any missing buffer. The
    // text itself is never traced.
    if (LinkOpen() && buffer != nullptr && !SixDigits(buffer)) {
        TraceLine(TraceLevel::Command, TraceKind::Error, "pass", "Password is not six decimal digits");
        return VANDDLL_E_PASSWORD;
    }
    return Transfer('O', 'J', 32, kNoLayout, mode, scale, 0, 0, buffer, 0);
}

int32_t CScaleLinkApp::label_er(int32_t mode, int32_t scale, int32_t label) {
    // Refused before the erase flag is set, so a refused erase leaves nothing behind.
    if (LinkOpen()) {
        if (int32_t refused = RefusedLabelNumber("label_er", label)) return refused;
    }
    g_bLabelErase = 1;
    std::memset(labelEraseRecord_, 0, sizeof labelEraseRecord_);
    labelEraseRecord_[2] = static_cast<uint8_t>(label & 0xFF);
    return Transfer(47, 'X', 32, 38, mode, scale, 0, 0, reinterpret_cast<char*>(labelEraseRecord_),
                    label);
}

int32_t CScaleLinkApp::NotBuilt(const char* operation) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    TraceLine(TraceLevel::Command, TraceKind::Error, operation, "Operation not available in this build");
    return VANDDLL_E_NOT_BUILT;
}

int32_t CScaleLinkApp::ifack() { return ExeIFack(*this, *this); }

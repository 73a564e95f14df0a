// SPDX-License-Identifier: MIT
// What the requests and the text lines cannot carry, refused before anything
// is sent: each refusal is traced under the operation's name and answered
// with VANDDLL_E_RANGE; 0 when the value is carried whole.
#pragma once

#include <cstdint>

// A record number travels in two bytes.
int32_t RefusedRecords(const char* function, int32_t first, int32_t last);
// A selector (a PLU sub-record, a label number) in one byte; fits says
// whether this one does.
int32_t RefusedSelector(const char* function, int32_t selector, bool fits);
// The built-in text lines carry the scale number in two digits.
int32_t RefusedLineScale(const char* function, int32_t scale);
// A label number is 0 to 9: the labels a scale holds.
int32_t RefusedLabelNumber(const char* function, int32_t label);

// SPDX-License-Identifier: MIT
// The survey of the scales on a line: which addresses answer, what kind of
// scale each is, and what its configuration says, all from configuration
// reads in mode 'T' (type 4: scale count and kind; types 0 and 2: the
// information fields).
//
// Kinds are written 'M' (a kind of 80 or more), 'S' (below 80) or '0' (no
// answer, not polled). The caller's buffers carry no size; the room each
// needs is given below. Every table of a survey is bounded: no reply, setting
// or box text makes it write outside them.
#pragma once

#include <cstdint>

#include "records/line_layout_text.h"
#include "records/survey_link.h"

// Direct addresses polled at most: a scale count above this, or a numM above
// it, counts as this many.
constexpr int32_t kMaxSurveyAddresses = 32;
// The highest scale number the gateway form's kind string shows.
constexpr int32_t kMaxGatewayKindNumber = 31;

// ltest: polls addresses 1, 2, ... while below the limit L, which starts at 32
// and becomes the scale count of each scale that answers plus one, at most 32.
// Writes L characters (character i for address i + 1; the last one, for an
// address not polled, '0') and a NUL: at most 33 bytes. Returns 0.
int32_t LineTest(SurveyLink& link, char* out);

// analin, Direct form: polls addresses 1 to N, N being numM (0: 32) and, unless
// deviceType is 2, the scale count of each scale that answers; N is at most
// 32. A scale kind 80 + d marks S entry d (a kind of 90 or more marks none).
// sEntries gets the ten lines "S%d>L0p5" or "S%d>L?p?" with CR LF (111
// bytes with the NUL); kinds one character per address from 0 to N (with
// deviceType 2, N is the last address that answered plus one): at most 35
// bytes; info one line per scale that answered its type-4 and type-0 reads.
// Returns 0.
int32_t AnalinDirect(SurveyLink& link, int32_t numM, int32_t deviceType, char* sEntries, char* kinds,
                     char* info);

// analin, gateway form: asks the box for its line layout and polls, for each
// of its four lines (selected with SetLin 1, 11, 21, 31), the scale numbers k
// it lists. A scale is numbered k on line 0, k + 9 on line 1, k + 18 on line
// 2 and k + 28 on line 3 (29 to 37); numbers above 31 get their information
// line but no place in the kind string. sEntries as above with the line of
// each entry ("S%d>L%dp5"); kinds "0" and one character for each number 1 to
// 31 (33 bytes); info one line per scale whose three reads succeeded.
// When the box's answer fails, that result is returned and none of the buffers
// is written; otherwise the result of the last line selection or read.
int32_t AnalinGateway(SurveyLink& link, char* sEntries, char* kinds, char* info);

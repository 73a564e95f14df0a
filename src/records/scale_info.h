// SPDX-License-Identifier: MIT
// The configuration lines a survey reads and what it takes from them by
// character position. Each line begins "T nn 0000 " and goes on with the
// record's bytes as hexadecimal pairs: data byte i at characters 10 + 2i and
// 11 + 2i.
#pragma once

#include <cstdint>

#include "records/survey_link.h"

// Configuration types the survey reads with cfg.
constexpr int32_t kScaleConfigurationType = 4;  // file 3: scale count and kind
constexpr int32_t kNameConfigurationType = 0;   // file 11
constexpr int32_t kSetupConfigurationType = 2;  // file 25

// A scale kind from this value on marks an 'M' scale; 80 + d also names S
// entry d.
constexpr int kMasterKind = 80;

// One configuration line as the survey reads it. The area holds '0'
// characters before every read, and everything from the line's end on reads
// as '0' again afterwards, so a failed or short read shows zeros at every
// position the survey takes, never what an earlier read left there.
struct ConfigurationLine {
    static constexpr int kRoom = 256;
    char text[kRoom];

    // Reads type of scale into the area; the read's result.
    int32_t Read(SurveyLink& link, int32_t scale, int32_t type);
    void Clear();

    // (character 40 - '0') * 10 + (character 41 - '0'), digit by digit: a
    // hexadecimal letter gives a digit outside 0 to 9.
    int ScaleCount() const { return Number(40); }
    // The same of characters 42 and 43.
    int ScaleKind() const { return Number(42); }

private:
    int Number(int at) const { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }
};

// The two characters at pair as a hexadecimal number, in decimal, padded on
// the left with '0' to width characters (a longer number is kept whole: FF
// with width 2 gives 255). Writes a NUL behind; returns the characters written.
int HexPairToDecimal(const char* pair, int width, char* out);

// count pairs from pairs, each taken as a hexadecimal number and stored as
// one byte, appended as text up to the first zero byte; a CR or LF byte is
// written as a blank, so that the text stays on its line. Writes a NUL
// behind; returns the characters written (at most count).
int HexPairsToText(const char* pairs, int count, char* out);

// Appends at out "T %02d " with number, then the ten information fields of a
// scale separated by single blanks, the last followed by CR LF, and a NUL.
// Returns the position of that NUL. At most kMaxScaleInfoLine characters.
char* AppendScaleInfo(char* out, int32_t number, const ConfigurationLine& names,
                      const ConfigurationLine& setup, const ConfigurationLine& scale);

constexpr int kMaxScaleInfoLine = 96;

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "vand/survey_result.h"

namespace {

// Feeds ReadSurveyTexts three texts (entries, kinds and info) and checks the vand_survey it fills.
// The first test pins exact values from well-formed texts; the second checks only the scale count
// and the bounds, over empty, cut-off and overlong ones. Both share kEntries, ten entries of which
// just S3 and S5 carry digits.
const char kEntries[] =
    "S0>L?p?\r\nS1>L?p?\r\nS2>L?p?\r\nS3>L0p5\r\nS4>L?p?\r\nS5>L2p5\r\nS6>L?p?\r\nS7>L?p?\r\nS8>L?p?\r\nS9>L?p?\r\n";

TEST(SurveyResult, TextsOfASurveyBecomeEntries) {
    vand_survey s;
    const std::string info = "T 01 FIRST 0042 03 06 15 1234 56 83 001234 0018\r\n"
                             "T 13 FOURTH 0042 03 06 15 1234 56 05 001234 0018\r\n";
    ReadSurveyTexts(kEntries, "0MS0000000000S", info.c_str(), &s);
    EXPECT_EQ(s.s_entry_line[3], 0);
    EXPECT_EQ(s.s_entry_line[5], 2);
    EXPECT_EQ(s.s_entry_line[0], -1);
    EXPECT_STREQ(s.kinds, "0MS0000000000S");
    EXPECT_EQ(s.kind_count, 14u);
    ASSERT_EQ(s.scale_count, 2u);
    EXPECT_EQ(s.scales[0].number, 1);
    EXPECT_EQ(s.scales[0].kind, 'M');
    EXPECT_EQ(s.scales[1].number, 13);
    EXPECT_EQ(s.scales[1].kind, 'S');
    EXPECT_STREQ(s.scales[1].info, "T 13 FOURTH 0042 03 06 15 1234 56 05 001234 0018");
}

// Whatever the texts hold, the structure is filled within its bounds.
TEST(SurveyResult, MalformedAndOversizedTextsStayInBounds) {
    struct Case {
        std::string entries, kinds, info;
        size_t scales;
    } cases[] = {
        {"", "", "", 0},
        {"S", "0", "T", 0},
        {"S9>L9p5", std::string(100, 'M'), "T 99 x\r\nT x\r\nX 01\r\n", 1},
        {kEntries, "0M", std::string(200, 'T'), 0},
        {kEntries, "0M", "T 1234567 " + std::string(300, 'y') + "\r\n", 1},
    };
    std::string many;
    // Sixty records against a count of VAND_SURVEY_MAX_SCALES: the excess must be dropped.
    for (int i = 0; i < 60; ++i) many += "T 02 n\r\n";
    const size_t most = VAND_SURVEY_MAX_SCALES;
    for (const Case& c : {cases[0], cases[1], cases[2], cases[3], cases[4], Case{kEntries, "0SS", many, most}}) {
        vand_survey s;
        ReadSurveyTexts(c.entries.c_str(), c.kinds.c_str(), c.info.c_str(), &s);
        EXPECT_EQ(s.scale_count, c.scales) << c.info.substr(0, 20);
        EXPECT_LT(s.kind_count, sizeof s.kinds);
        EXPECT_EQ(s.kinds[s.kind_count], '\0');
        // A length below the array's size shows that the terminator lies inside info.
        for (size_t i = 0; i < s.scale_count; ++i) EXPECT_LT(std::string(s.scales[i].info).size(), sizeof s.scales[i].info);
    }
}

}  // namespace

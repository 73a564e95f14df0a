// SPDX-License-Identifier: MIT
// The line survey over a scripted line: what ltest and both forms of analin
// write for a line set-up, what they poll, and where their tables end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/line_analysis.h"
#include "records/scale_info.h"
#include "survey_fake.h"

namespace {

// The ten S-entry lines with entry d on line lineOf[d] ('?' for none).
std::string SEntries(const std::string& lineOf) {
    // Each entry takes nine characters, CR LF included, so the ten make 90. The line digit counts
    // from 0 and the p digit is 5 wherever an entry has a line, even when the gateway's own text
    // says otherwise: "s3p1" on L1 is expected as "S3>L0p5".
    std::string out;
    for (int d = 0; d < 10; ++d) {
        const char l = lineOf[static_cast<size_t>(d)];
        out += "S" + std::to_string(d) + (l == '?' ? ">L?p?\r\n" : std::string(">L") + l + "p5\r\n");
    }
    return out;
}
// One character per entry digit, so the string must hold ten; SEntries indexes it with 0 to 9 and
// does not check its length.
const std::string kNoEntries = "??????????";

// The blank behind each number matches how the tests rebuild the list from the call log: Polled(1,
// 3) gives "1 2 3 ". A range whose end lies before its start gives an empty string.
std::string Polled(int from, int to) {
    std::string out;
    for (int s = from; s <= to; ++s) out += std::to_string(s) + " ";
    return out;
}

// Every field of the information line set: scale 1 with ordinary values,
// scale 2 with values whose decimal form is longer than its width.
FakeScaleConfig WorkedScale1() {
    // The bytes show up in kWorkedInfo1 in this way: setup 0, 1 and 4 in decimal (03 06 15), setup
    // 8 and 9 joined in hexadecimal (1234), setup 12 in hexadecimal (56), then the kind 82. Scale
    // bytes 23 to 25 give 001234. The last field takes the two middle digits of bytes 21 and 22:
    // 01 20 holds 12, which is 18 in decimal, shown as 0018.
    FakeScaleConfig c = PlainScale(2, 82);
    std::memcpy(c.names.data(), "COUNTER ONE", 11);
    c.setup[0] = 0x03;
    c.setup[1] = 0x06;
    c.setup[4] = 0x0F;
    c.setup[8] = 0x12;
    c.setup[9] = 0x34;
    c.setup[12] = 0x56;
    c.scale[21] = 0x01;
    c.scale[22] = 0x20;
    c.scale[24] = 0x12;
    c.scale[25] = 0x34;
    return c;
}
FakeScaleConfig WorkedScale2() {
    // Values at the upper end: setup byte 0 of FF needs three digits in a field two wide and must
    // come out whole as 255. Name byte 18 of FF reads 0255, and scale bytes 0F F0 hold FF between
    // their outer digits, so the line ends in 0255.
    FakeScaleConfig c = PlainScale(2, 10);
    std::memcpy(c.names.data(), "COUNTER TWO", 11);
    c.names[18] = 0xFF;
    c.setup[0] = 0xFF;
    c.setup[1] = 0x0A;
    c.setup[8] = 0xAB;
    c.setup[9] = 0xCD;
    c.setup[12] = 0x9F;
    c.scale[21] = 0x0F;
    c.scale[22] = 0xF0;
    c.scale[23] = 0xFF;
    c.scale[25] = 0x01;
    return c;
}
// Kept as literal text and not built by PlainInfo, so that a mistake in a shared helper cannot
// hide a wrong field order, width or number base.
const char* kWorkedInfo1 = "T 01 COUNTER ONE 0042 03 06 15 1234 56 82 001234 0018\r\n";
const char* kWorkedInfo2 = "T 02 COUNTER TWO 0255 255 10 00 ABCD 9F 10 FF0001 0255\r\n";

struct DirectCase {
    const char* name;
    std::map<int, FakeScaleConfig> scales;  // by address
    int32_t numM;
    int32_t deviceType;
    // One letter per scale with a closing '0' where there is room: two S scales give "SS0". When
    // nothing answers, 32 zeros are expected.
    std::string ltest;
    std::string sEntryLines;  // the line of each S entry, '?' for none
    // The character at index n belongs to address n. Index 0 names no scale and holds '0', so a
    // scale at address 1 shows at the second character. The expected text is empty when numM is
    // negative.
    std::string kinds;
    std::string info;
    std::string polled;  // the addresses analin read type 4 of
};

// The parameter is a copy, so a case can spoil one read of a scale and leave the others as they
// were. This flag fails the type-2 read, the one in WithoutNames the type-0 read.
FakeScaleConfig WithoutSetup(FakeScaleConfig c) {
    c.setupFail = true;
    return c;
}
FakeScaleConfig WithoutNames(FakeScaleConfig c) {
    c.namesFail = true;
    return c;
}

std::vector<DirectCase> DirectCases() {
    FakeScaleConfig rich = PlainScale(2, 10);
    rich.setup.assign(33, 0x11);  // what a failed read must not show for the next scale
    // With device type 1 the count that scale 1 reports replaces numM once scale 1 answers: numM
    // 12 and a count of 3 poll addresses 1 to 3. With no answer numM holds, 0 stands for 32, and
    // both numM and the count are held to 32. Device type 2 keeps to numM: scales 1 and 2 of 4
    // give "0SM0", with all four polled.
    return {
        {"no scale answers", {}, 12, 1, std::string(32, '0'), kNoEntries, std::string(13, '0'), "", Polled(1, 12)},
        {"numM 0 polls 32 addresses", {}, 0, 1, std::string(32, '0'), kNoEntries, std::string(33, '0'), "",
         Polled(1, 32)},
        {"an M scale of three and two S scales",
         {{1, PlainScale(3, 81)}, {2, PlainScale(3, 5)}, {3, PlainScale(3, 5)}}, 12, 1, "MSS0",
         "?0????????", "0MSS", PlainInfo(1, 81) + PlainInfo(2, 5) + PlainInfo(3, 5), Polled(1, 3)},
        {"every information field", {{1, WorkedScale1()}, {2, WorkedScale2()}}, 12, 1, "MS0", "??0???????",
         "0MS", std::string(kWorkedInfo1) + kWorkedInfo2, Polled(1, 2)},
        {"device type 1 follows the scale count", {{1, PlainScale(1, 5)}, {2, PlainScale(1, 83)}}, 4, 1, "S0",
         kNoEntries, "0S", PlainInfo(1, 5), Polled(1, 1)},
        {"device type 2 polls numM addresses and ends one past the last answer",
         {{1, PlainScale(1, 5)}, {2, PlainScale(1, 83)}}, 4, 2, "S0", "???0??????", "0SM0",
         PlainInfo(1, 5) + PlainInfo(2, 83), Polled(1, 4)},
        {"a failed type-0 read: the kind counts, no information line",
         {{1, WithoutNames(PlainScale(2, 5))}, {2, PlainScale(2, 5)}}, 12, 1, "SS0", kNoEntries, "0SS",
         PlainInfo(2, 5), Polled(1, 2)},
        {"a failed type-2 read shows zeros, not the scale before",
         {{1, rich}, {2, WithoutSetup(PlainScale(2, 10))}}, 12, 1, "SS0", kNoEntries, "0SS",
         "T 01 SCALE 0042 17 17 17 1111 11 10 000000 0000\r\n" + PlainInfo(2, 10), Polled(1, 2)},
        // Bounds.
        {"a scale count of 99", {{1, PlainScale(99, 5)}}, 12, 1, "S" + std::string(31, '0'), kNoEntries,
         "0S" + std::string(31, '0'), PlainInfo(1, 5), Polled(1, 32)},
        {"a count in hexadecimal letters", {{1, [] { FakeScaleConfig c = PlainScale(0, 5); c.scale[15] = 0xFF; return c; }()}},
         12, 1, "S" + std::string(31, '0'), kNoEntries, "0S" + std::string(31, '0'), PlainInfo(1, 5), Polled(1, 32)},
        {"numM above 32", {}, 40, 1, std::string(32, '0'), kNoEntries, std::string(33, '0'), "", Polled(1, 32)},
        {"numM above 32 with device type 2 and address 32 answering", {{32, PlainScale(1, 5)}}, 40, 2,
         std::string(32, '0'), kNoEntries, std::string(32, '0') + "S0", PlainInfo(32, 5), Polled(1, 32)},
        {"a negative numM polls nothing", {{1, PlainScale(1, 5)}}, -3, 1, "S0", kNoEntries, "", "", ""},
        {"kinds of 90 and more name no S entry", {{1, PlainScale(2, 90)}, {2, PlainScale(2, 99)}}, 12, 1, "MM0",
         kNoEntries, "0MM", PlainInfo(1, 90) + PlainInfo(2, 99), Polled(1, 2)},
        {"a scale count of 0 after scale 1", {{1, PlainScale(0, 89)}}, 12, 1, "M", "?????????0", "0",
         PlainInfo(1, 89), Polled(1, 1)},
    };
}

// Whatever a survey writes lies inside the text it reports: the bytes behind
// stay as they were.
constexpr char kUntouched = 0x55;

TEST(LineAnalysis, DirectLineSetUps) {
    for (const DirectCase& c : DirectCases()) {
        SCOPED_TRACE(c.name);
        FakeSurveyLine line;
        for (const auto& s : c.scales) line.scales[{0, s.first}] = s.second;

        char ltest[64];
        std::memset(ltest, kUntouched, sizeof ltest);
        EXPECT_EQ(LineTest(line, ltest), 0);
        EXPECT_EQ(std::string(ltest), c.ltest);
        // The string ends at index size() with its NUL, so size() + 1 is the first byte behind it:
        // index 33 for a text of 32 characters. The string comparison stops at the NUL and would
        // not notice a write there.
        EXPECT_EQ(ltest[c.ltest.size() + 1], kUntouched);

        // LineTest has already read the same fake; without this its calls would count among the
        // addresses that AnalinDirect polled.
        line.calls.clear();
        std::vector<char> sEntries(256, kUntouched), kinds(64, kUntouched), info(4096, kUntouched);
        EXPECT_EQ(AnalinDirect(line, c.numM, c.deviceType, sEntries.data(), kinds.data(), info.data()), 0);
        EXPECT_EQ(std::string(sEntries.data()), SEntries(c.sEntryLines));
        EXPECT_EQ(std::string(kinds.data()), c.kinds);
        EXPECT_EQ(kinds[c.kinds.size() + 1], kUntouched);
        EXPECT_EQ(std::string(info.data()), c.info);
        EXPECT_EQ(info[c.info.size() + 1], kUntouched);
        std::string polled;
        // Type-4 reads are logged as "cfg 12 4". Dropping four characters in front and two behind
        // leaves the address, here "12". Reads of types 0 and 2 are passed over, so each polled
        // address counts once.
        for (const std::string& call : line.calls)
            if (call.size() > 4 && call.compare(call.size() - 2, 2, " 4") == 0) polled += call.substr(4, call.size() - 6) + " ";
        EXPECT_EQ(polled, c.polled);
    }
}

TEST(LineAnalysis, DirectReadsEachScaleInTheOrderFourZeroTwo) {
    FakeSurveyLine line;
    line.scales[{0, 1}] = PlainScale(1, 5);
    char s[256], k[64], i[256];
    AnalinDirect(line, 12, 1, s, k, i);
    // Comparing the whole log also shows that a count of 1 stops the survey after address 1
    // although numM is 12, and that a direct line selects no gateway line.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"cfg 1 4", "cfg 1 0", "cfg 1 2"}));
}

struct GatewayCase {
    const char* name;
    std::string layout;
    // The first number counts gateway lines from 0, the second is the digit listed behind that
    // line's header. {1, 4} is therefore scale 4 of L2, which the survey reports as number 13.
    std::vector<std::pair<int, int>> answering;  // gateway line, scale number k
    // Selectors are 1, 11, 21 and 31 for the four lines, so refusing 11 makes the second line
    // fail.
    std::set<int32_t> refusedSelectors;
    std::string sEntryLines;
    std::string kinds;    // numbers 1 to 31 behind the leading '0'
    std::string numbers;  // of the information lines, in order
    std::string polled;   // gateway line:k of every type-4 read
};

std::string KindsWith(std::initializer_list<std::pair<int, char>> at) {
    // Index 0 to 31, with '0' where nothing answers. A number above 31 has no place here and must
    // not be passed: scale 37 appears in the information lines but not in the kinds.
    std::string k(32, '0');
    for (const auto& a : at) k[static_cast<size_t>(a.first)] = a.second;
    return k;
}

std::vector<GatewayCase> GatewayCases() {
    const std::string eot(1, '\x04');
    // Digits behind a header are single scale numbers: "L1:12" lists 1 and 2, not twelve. The
    // second line adds 9 to the digit, the third 18 and the fourth 28, so L4 starts at 29 and
    // number 28 is not given out. The two cases without EOT are built to 123 characters, which
    // puts the S entry of the second at the last position of the text.
    return {
        {"the box's example", "L1:12 s3p1\r\nL2:4 \r\n" + eot, {{0, 1}, {0, 2}, {1, 4}}, {}, "???0??????",
         KindsWith({{1, 'S'}, {2, 'S'}, {13, 'S'}}), "01 02 13 ", "0:1 0:2 1:4 "},
        {"listed scales that do not answer", "L1:1239 s3p1\r\n" + eot, {{0, 2}}, {}, "???0??????",
         KindsWith({{2, 'S'}}), "02 ", "0:1 0:2 0:3 0:9 "},
        {"entries on every line", "L1:1 s0p1\r\nL2:1 s1p1 s2p1\r\nL3:1 s8p5\r\nL4:1 s9p2\r\n" + eot,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {}, "011?????23", KindsWith({{1, 'S'}, {10, 'S'}, {19, 'S'}, {29, 'S'}}),
         "01 10 19 29 ", "0:1 1:1 2:1 3:1 "},
        {"the fourth line numbers from 29 to 37", "L1: \r\nL2: \r\nL3: \r\nL4:129 \r\n" + eot,
         {{3, 1}, {3, 2}, {3, 9}}, {}, kNoEntries, KindsWith({{29, 'S'}, {30, 'S'}}), "29 30 37 ", "3:1 3:2 3:9 "},
        {"a text that starts with EOT", eot + "L1:1 \r\n", {{0, 1}}, {}, kNoEntries, KindsWith({}), "", ""},
        {"a line without a header ends the parse", "L1:1 s1p1\r\nX2:2 s2p1\r\nL3:3 \r\n" + eot,
         {{0, 1}, {1, 2}, {2, 3}}, {}, "?0????????", KindsWith({{1, 'S'}}), "01 ", "0:1 "},
        {"digits not ended by a blank within ten characters", "L1:1234567891 s1p1\r\nL2:2 \r\n" + eot,
         {{0, 1}, {1, 2}}, {}, kNoEntries, KindsWith({}), "", ""},
        {"digits ended by the line end", "L1:2\r\nL2:3 s4p2\r\n" + eot, {{0, 2}, {1, 3}}, {}, "????1?????",
         KindsWith({{2, 'S'}, {12, 'S'}}), "02 12 ", "0:2 1:3 "},
        {"a fifth header ends the parse", "L1:1 \r\nL2:1 \r\nL3:1 \r\nL4:1 \r\nL5:1 s5p1\r\n" + eot,
         {{0, 1}, {3, 1}}, {}, kNoEntries, KindsWith({{1, 'S'}, {29, 'S'}}), "01 29 ", "0:1 1:1 2:1 3:1 "},
        {"no EOT and no line end in the whole text", "L1:1 " + std::string(118, 's'), {{0, 1}}, {}, kNoEntries,
         KindsWith({{1, 'S'}}), "01 ", "0:1 "},
        {"an S entry at the very end of the text", "L1:1 " + std::string(115, ' ') + "s7p", {{0, 1}}, {},
         "???????0??", KindsWith({{1, 'S'}}), "01 ", "0:1 "},
        {"a line whose selection fails is not polled", "L1:1 \r\nL2:1 \r\n" + eot, {{0, 1}, {1, 1}}, {11},
         kNoEntries, KindsWith({{1, 'S'}}), "01 ", "0:1 "},
    };
}

TEST(LineAnalysis, GatewayLineLayouts) {
    for (const GatewayCase& c : GatewayCases()) {
        SCOPED_TRACE(c.name);
        FakeSurveyLine line;
        line.layout = c.layout;
        line.refusedSelectors = c.refusedSelectors;
        // Each scale reports a count of 1, yet further listed digits are still polled: on a
        // gateway line the list decides, not the count. The kind is 5 throughout, so S entries can
        // come only from the layout text.
        for (const auto& a : c.answering) line.scales[a] = PlainScale(1, 5);

        std::vector<char> sEntries(256, kUntouched), kinds(64, kUntouched), info(4096, kUntouched);
        EXPECT_EQ(AnalinGateway(line, sEntries.data(), kinds.data(), info.data()), 0);
        EXPECT_EQ(std::string(sEntries.data()), SEntries(c.sEntryLines));
        EXPECT_EQ(std::string(kinds.data()), c.kinds);
        // The kinds text has 32 characters in each case, whatever answers, so its NUL is at index
        // 32 and this is the first byte behind it.
        EXPECT_EQ(kinds[33], kUntouched);
        std::string numbers;
        // Skips "T ", takes the two digits of the number and moves on behind the next CR LF. This
        // relies on each information line having that line end.
        for (const char* p = info.data(); *p != '\0'; p = std::strstr(p, "\r\n") + 2) numbers += std::string(p + 2, 2) + " ";
        EXPECT_EQ(numbers, c.numbers);

        // Four line selections, each followed by the reads of what it lists.
        std::string polled;
        int selections = 0;
        for (const std::string& call : line.calls) {
            if (call.rfind("SetLin", 0) == 0) ++selections;
            // A read belongs to the selection logged last before it. After "SetLin 11", the second
            // selection, "cfg 4 4" is noted as "1:4 ".
            if (call.rfind("cfg", 0) == 0 && call.compare(call.size() - 2, 2, " 4") == 0)
                polled += std::to_string(selections - 1) + ":" + call.substr(4, call.size() - 6) + " ";
        }
        // Four selections are expected even when the parse ends early or one of them is refused; a
        // line with nothing to poll is still selected.
        EXPECT_EQ(selections, 4);
        EXPECT_EQ(polled, c.polled);
        EXPECT_EQ(line.calls.front(), "layout");
    }
}

TEST(LineAnalysis, GatewaySelectsTheFourLinesAndReadsFourZeroTwo) {
    FakeSurveyLine line;
    line.layout = "L1:1 \r\nL2:5 \r\n\x04";
    line.scales[{0, 1}] = PlainScale(1, 5);
    line.scales[{1, 5}] = PlainScale(1, 5);
    char s[256], k[64], i[256];
    EXPECT_EQ(AnalinGateway(line, s, k, i), 0);
    EXPECT_EQ(line.calls, (std::vector<std::string>{"layout", "SetLin 1", "cfg 1 4", "cfg 1 0", "cfg 1 2", "SetLin 11",
                                                    "cfg 5 4", "cfg 5 0", "cfg 5 2", "SetLin 21", "SetLin 31"}));
    EXPECT_EQ(std::string(i), PlainInfo(1, 5) + PlainInfo(14, 5));
}

TEST(LineAnalysis, GatewayReturnsTheLastSelectionOrRead) {
    struct Row {
        const char* name;
        std::string layout;
        std::set<int32_t> refused;
        bool setupFails;
        int32_t result;
    } const rows[] = {
        {"all went well", "L1:1 \r\n\x04", {}, false, 0},
        {"the fourth selection failed", "L1:1 \r\n\x04", {31}, false, 3},
        {"the last read failed", "L1: \r\nL2: \r\nL3: \r\nL4:1 \r\n\x04", {}, true, 3},
        {"a read failed before a good selection", "L1:1 \r\n\x04", {}, true, 0},
    };
    // The result is overwritten by each later step, so an early failure is lost: a type-2 read
    // that fails on L1 is followed by three good selections and gives 0. The same failure on L4
    // comes last and gives 3.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSurveyLine line;
        line.layout = r.layout;
        line.refusedSelectors = r.refused;
        FakeScaleConfig c = PlainScale(1, 5);
        c.setupFail = r.setupFails;
        line.scales[{0, 1}] = c;
        line.scales[{3, 1}] = c;
        char s[256], k[64], i[256];
        EXPECT_EQ(AnalinGateway(line, s, k, i), r.result);
    }
}

// The layout request comes before anything else; its code 8 is handed on, no line is selected, and
// not even a terminating NUL reaches the three buffers.
TEST(LineAnalysis, GatewayLeavesTheBuffersUnwrittenWhenTheBoxFails) {
    FakeSurveyLine line;
    line.layoutResult = 8;
    std::vector<char> s(64, kUntouched), k(64, kUntouched), i(64, kUntouched);
    EXPECT_EQ(AnalinGateway(line, s.data(), k.data(), i.data()), 8);
    for (const std::vector<char>* b : {&s, &k, &i})
        EXPECT_EQ(*b, std::vector<char>(64, kUntouched));
    EXPECT_EQ(line.calls, std::vector<std::string>{"layout"});
}

TEST(LineAnalysis, GatewayEmptiesTheInformationBuffer) {
    FakeSurveyLine line;
    line.layout = "L1:1 \r\n\x04";
    char s[256], k[64];
    // No scale answers in this set-up, so no information line is written over the old text. It can
    // vanish only if the survey empties the buffer itself.
    char info[256] = "T 09 AN EARLIER SURVEY\r\n";
    EXPECT_EQ(AnalinGateway(line, s, k, info), 0);
    EXPECT_EQ(std::string(info), "");
}

TEST(ScaleInfo, HexPairToDecimal) {
    struct Row {
        const char* pair;
        // The least number of digits, not a limit: 42 at width 4 is filled up to "0042", while 255
        // at width 2 keeps its three digits. Width 0 adds no zeros.
        int width;
        const char* text;
    } const rows[] = {{"2A", 4, "0042"}, {"FF", 2, "255"}, {"0F", 2, "15"}, {"00", 2, "00"},
                      {"07", 1, "7"},    {"ff", 4, "0255"}, {"12", 0, "18"}};
    for (const Row& r : rows) {
        char out[16];
        std::memset(out, kUntouched, sizeof out);
        const int n = HexPairToDecimal(r.pair, r.width, out);
        EXPECT_EQ(std::string(out), r.text) << r.pair << " " << r.width;
        EXPECT_EQ(n, static_cast<int>(std::strlen(r.text)));
    }
}

TEST(ScaleInfo, HexPairsToTextStopsAtTheFirstZeroByte) {
    char out[32];
    // The sixth of the nine pairs is 00, so five characters are counted and the "ABC" behind it is
    // dropped. The next call has no zero byte and ends at its count of 3.
    EXPECT_EQ(HexPairsToText("5343414C4500414243", 9, out), 5);
    EXPECT_EQ(std::string(out), "SCALE");
    EXPECT_EQ(HexPairsToText("414243", 3, out), 3);
    EXPECT_EQ(std::string(out), "ABC");
}

// A name's own line ends would split the information line that carries it.
TEST(ScaleInfo, HexPairsToTextKeepsANameOnItsLine) {
    struct Row {
        const char* pairs;
        // Each CR or LF becomes one blank, so the count still matches the bytes read: 41 0D 0A 42
        // gives four characters. Other control bytes, such as 09 and 7F, pass unchanged.
        const char* text;
    } const rows[] = {{"0D0A", "  "}, {"410D0A42", "A  B"}, {"0A0A0A00", "   "}, {"0D", " "}, {"09417F", "\tA\x7f"}};
    for (const Row& r : rows) {
        char out[32];
        const int count = static_cast<int>(std::strlen(r.pairs) / 2);
        EXPECT_EQ(HexPairsToText(r.pairs, count, out), static_cast<int>(std::strlen(r.text))) << r.pairs;
        EXPECT_EQ(std::string(out), r.text) << r.pairs;
    }
}

TEST(ScaleInfo, ReadsShowZerosWhereTheLineEnds) {
    // A link that answers each read with the same text and a chosen result, so the test can look
    // at what ConfigurationLine keeps of a line that is too short.
    struct ShortLine : SurveyLink {
        const char* text;
        int32_t result;
        int32_t ReadConfiguration(int32_t, int32_t, char* line, int room) override {
            std::snprintf(line, static_cast<size_t>(room), "%s", text);
            return result;
        }
        int32_t SelectLine(int32_t) override { return 0; }
        int32_t RequestLineLayout(char*) override { return 0; }
    };
    ShortLine shortLine;
    // The first line ends after 14 characters. The F digits of the second stand where later fields
    // would be looked for, so any that came through would show as values.
    shortLine.text = "T 01 0000 0102\r\nT 02 0000 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    shortLine.result = 0;
    ConfigurationLine line;
    ASSERT_EQ(line.Read(shortLine, 1, 4), 0);
    EXPECT_EQ(std::string(line.text, 14), "T 01 0000 0102");
    EXPECT_EQ(std::string(line.text + 14, 60), std::string(60, '0'));
    EXPECT_EQ(line.ScaleCount(), 0);

    // The link still writes its text, but with a failing result none of it may remain, nor
    // anything from the good read before in the same object.
    shortLine.result = 3;
    ASSERT_EQ(line.Read(shortLine, 1, 4), 3);
    EXPECT_EQ(std::string(line.text), std::string(ConfigurationLine::kRoom - 1, '0'));
}

}  // namespace

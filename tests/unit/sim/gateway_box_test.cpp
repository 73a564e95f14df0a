// SPDX-License-Identifier: MIT
// The gateway box's answers, byte for byte: scripts of what the PC sends and
// what the box must send back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gateway_test_util.h"
#include "vandsim/gateway_box.h"
#include "vandsim/gateway_wire.h"

namespace {

using gwtest::frame;
using gwtest::joined;
using gwtest::kEndFrame;
using gwtest::recordFrame;
using gwtest::wire;
using vandsim::Bytes;
using vandsim::Engine;
using vandsim::GatewayBox;

// PLU 10 of scale 5: APPLES at 1.250, the name padded with NUL bytes.
Bytes apples(uint8_t flags = 0x9B) {
    // The layout is 24 bytes of name, seven bytes of numbers from 24 on and the flag byte at 31.
    // The flags are a parameter because the Rig stores a second version of this record as
    // sub-record 1.
    Bytes data(32, 0);
    const std::string name = "APPLES";
    std::copy(name.begin(), name.end(), data.begin());
    // Packed decimal, two digits to a byte: 00 12 50 is the 001250 of the text line, and 00 01 99
    // shows there as 00000199. The 85 appears as 05, so its top bit is not part of that number.
    const uint8_t tail[] = {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99};
    std::copy(tail, tail + 7, data.begin() + 24);
    data[31] = flags;
    return data;
}
// The text line for apples(). The name fills 24 columns, with blanks where the record has NUL
// bytes, and one more blank separates it from the price.
const std::string kApples = "S 05 000010 1 1 APPLES                   001250 05 00000199 2 1 1 1";
// Its sub-record 1, in the selector form: '9', the selector, the flag byte as one character.
const std::string kApplesSub1 = "S 05 000010 9 1 APPLES                   001250 05 00000199 2 0 3 0";

// PLU 11: PEARS at 2.99, every flag clear.
Bytes pears() {
    // Byte 31 stays 0 from the constructor, which gives the zeros at the end of kPears.
    Bytes data(32, 0);
    const std::string name = "PEARS";
    std::copy(name.begin(), name.end(), data.begin());
    const uint8_t tail[] = {0x00, 0x02, 0x99, 0x05, 0x00, 0x00, 0x11};
    std::copy(tail, tail + 7, data.begin() + 24);
    return data;
}
const std::string kPears = "S 05 000011 0 0 PEARS                    000299 05 00000011 0 0 0 0";

// Test data whose bytes all differ for the sizes used here, so a shifted or swapped byte is
// noticed: pattern(24, 11) runs 01, 0C, 17 up to FE. Larger arguments would wrap at 256.
Bytes pattern(size_t n, unsigned step) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * step + 1));
    return b;
}

std::string hexOf(const Bytes& b) {
    std::string s;
    // Two digits and the NUL that snprintf writes after them.
    char pair[3];
    for (uint8_t v : b) {
        std::snprintf(pair, sizeof pair, "%02X", v);
        s += pair;
    }
    return s;
}

// Scale 5 on line 1, an M scale of S entry 3 by its configuration; scale 7
// on line 2, scale 12 on line 3.
struct Rig {
    Rig() {
        EXPECT_TRUE(engine.putRecord(5, 1, 10, apples()));
        // The last argument is the sub-record. It lies beside the main record and does not replace
        // it; the script for selector 91 reads both.
        EXPECT_TRUE(engine.putRecord(5, 1, 10, apples(0x03), 1));
        EXPECT_TRUE(engine.putRecord(5, 1, 11, pears()));
        Bytes config(36, 0);
        // Byte 16 is what the analysis shows as s3: the low digit of 0x83 is the S entry.
        config[16] = 0x83;
        EXPECT_TRUE(engine.putRecord(5, 3, 0, config));
        EXPECT_TRUE(engine.putRecord(5, 47, 0, pattern(32, 7)));
        // Filled with AA, so that the write script can tell which bytes a shorter line has left
        // alone.
        EXPECT_TRUE(engine.putRecord(5, 26, 0, Bytes(36, 0xAA)));
        EXPECT_TRUE(box.placeScale(2, 7));
        EXPECT_TRUE(box.placeScale(3, 12));
    }
    // The engine must be declared before the box, which is built on it: members are constructed in
    // this order and destroyed in reverse.
    Engine engine{{5, 7, 12}};
    GatewayBox box{engine};
};

// One exchange in the readable notation that wire() turns into bytes, such as <ACK>. An empty out
// means that the box must stay silent.
struct Step {
    std::string in;
    std::string out;
};
// A conversation on one Rig. The check is optional and looks at what the wire does not show, such
// as stored records and counters.
struct Script {
    Script(const char* n, std::vector<Step> s, std::function<void(Rig&)> c = {})
        : name(n), steps(std::move(s)), check(std::move(c)) {}
    const char* name;
    std::vector<Step> steps;
    std::function<void(Rig&)> check;
};

// Each script gets a new Rig, so scripts do not depend on their order. The steps within one do:
// they share the read or write under way.
void run(const Script& script) {
    SCOPED_TRACE(script.name);
    Rig rig;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        // Joining the replies means that a step compares the bytes only, not how the box divided
        // them into replies.
        const Bytes got = joined(rig.box.feed(wire(step.in)));
        EXPECT_EQ(got, wire(step.out)) << "step " << i + 1 << ": " << step.in << "\n   got "
                                       << vandsim::gateway::renderBytes(got) << "\nwanted " << step.out;
    }
    // An empty std::function must not be called; it would throw bad_function_call.
    if (script.check) script.check(rig);
}

// The digits of a read request are scale, file, first record, last record and selector:
// 05220000100000110000 splits into 05, 22, 000010, 000011 and 0000. The box sends one frame and
// waits; an ACK fetches the next one.
TEST(VandsimGatewayBox, ReadsRecordsFrameByFrame) {
    // Must match the configuration that the Rig stores, 36 bytes with 83 at offset 16, since the
    // reply shows them all as hex digits.
    const std::string config = "T 05 0000 " + hexOf([] {
        Bytes c(36, 0);
        c[16] = 0x83;
        return c;
    }());
    // An ACK after the end frame gets no answer, because the read is over by then. The fourth NAK
    // ends a read as well: the frame has gone out once and been repeated three times, and even a
    // later ACK is met with silence. A refused request starts no read, which the last ACK of the
    // final script shows.
    const std::vector<Script> scripts = {
        {"two PLUs and the end frame",
         {{frame("2S 05220000100000110000"), "<ACK>" + recordFrame(kApples)},
          {"<ACK>", recordFrame(kPears)},
          {"<ACK>", kEndFrame},
          {"<ACK>", ""}}},
        {"a NAK gets the frame again, three times at most",
         {{frame("2S 05220000100000100000"), "<ACK>" + recordFrame(kApples)},
          {"<NAK>", recordFrame(kApples)},
          {"<NAK>", recordFrame(kApples)},
          {"<NAK>", recordFrame(kApples)},
          {"<NAK>", ""},
          {"<ACK>", ""}}},
        {"after a NAK the read goes on",
         {{frame("2S 05220000100000100000"), "<ACK>" + recordFrame(kApples)},
          {"<NAK>", recordFrame(kApples)},
          {"<ACK>", kEndFrame}}},
        {"a request sent again starts over",
         {{frame("2S 05220000100000110000"), "<ACK>" + recordFrame(kApples)},
          {frame("2S 05220000100000110000"), "<ACK>" + recordFrame(kApples)},
          {"<ACK>", recordFrame(kPears)}}},
        {"selector 91: sub-records 0 and 1 of each record",
         {{frame("2S 05220000100000100091"), "<ACK>" + recordFrame(kApples)},
          {"<ACK>", recordFrame(kApplesSub1)},
          {"<ACK>", kEndFrame}}},
        {"the PLU file as 01 too", {{frame("2S 05010000100000100000"), "<ACK>" + recordFrame(kApples)}}},
        {"a configuration record in mode T",
         {{frame("2T 05030000000000000000"), "<ACK>" + recordFrame(config)}, {"<ACK>", kEndFrame}}},
        {"the EPROM area: file 20 of scale 0",
         {{frame("2T 00200000000000000000"), "<ACK>" + recordFrame("T 00 0000 " + std::string(64, '0'))}}},
        {"a range beyond the file ends at its last record",
         {{frame("2S 05450000000000050000"), "<ACK>" + recordFrame("S 05 00 " + std::string(16, ' '))},
          {"<ACK>", kEndFrame}}},
        {"noise between frames is dropped",
         {{"<NUL>x<ff>" + frame("2S 05220000110000110000") + "<NUL>", "<ACK>" + recordFrame(kPears)}}},
        {"refused: no such scale, file, record or mode",
         {{frame("2S 09220000100000100000"), "<NAK>"},
          {frame("2S 05990000000000000000"), "<NAK>"},
          {frame("2S 05220100000100000000"), "<NAK>"},
          {frame("2X 05220000100000100000"), "<NAK>"},
          {frame("2S 05220000110000100000"), "<NAK>"},
          {"<ACK>", ""}}},
    };
    for (const Script& s : scripts) run(s);
}

// A request beginning with 3 opens a write for a scale, file and range. Record frames then bring
// the lines, each answered by itself, and the end frame closes the write.
TEST(VandsimGatewayBox, WritesRecordsFromLines) {
    // The text of kPears with the record number changed to 20.
    const std::string pear20 = "S 05 000020 0 0 PEARS                    000299 05 00000011 0 0 0 0";
    const std::vector<Script> scripts = {
        {"lines, a line for another scale, a bad line, the end frame",
         {{frame("3S 05220000200000210000"), "<ACK>"},
          {recordFrame(pear20), "<ACK>"},
          {recordFrame("S 06 000021 0 0 PEARS                    000299 05 00000011 0 0 0 0"), "<ACK>"},
          {recordFrame("S 05 000021 0 0 PEARS"), "<NAK>"},
          {kEndFrame, "<ACK>"},
          {kEndFrame, "<ACK>"}},
         [](Rig& r) {
             // pears() pads the name with NUL bytes, but this record came in as text, so bytes 5
             // to 23 differ after the five letters.
             Bytes stored = pears();
             for (size_t i = 5; i < 24; ++i) stored[i] = ' ';  // the line's blanks are stored as blanks
             EXPECT_EQ(r.engine.record(5, 1, 20), stored);
             // The line for record 21 was too short and refused; the record still reads as zeros.
             EXPECT_EQ(r.engine.record(5, 1, 21), Bytes(32, 0));
             EXPECT_EQ(r.box.counters().linesStored, 1u);
             // The line for scale 6 came during a write for scale 5. It is acknowledged like a
             // good one, and this counter is what tells that it was not stored.
             EXPECT_EQ(r.box.counters().linesSkipped, 1u);
         }},
        {"a record frame with bad check digits is refused and not stored",
         {{frame("3S 05220000200000200000"), "<ACK>"},
          {"<STX>" + pear20 + "<CR><LF>00<ETX>", "<NAK>"},
          {kEndFrame, "<ACK>"}},
         [](Rig& r) {
             // The frame carried 00 for its check digits, so the line must not reach the engine
             // although its text is good.
             EXPECT_EQ(r.engine.record(5, 1, 20), Bytes(32, 0));
             EXPECT_EQ(r.box.counters().badCheckDigits, 1u);
         }},
        {"a line keeps the bytes that no field names",
         {{frame("3T 05260000000000000000"), "<ACK>"},
          {recordFrame("T 05 0000 " + hexOf(Bytes(33, 0x01))), "<ACK>"},
          {kEndFrame, "<ACK>"}},
         [](Rig& r) {
             // The line brings 33 bytes for a record of 36; the last three keep the AA from the
             // Rig.
             Bytes expected(33, 0x01);
             expected.resize(36, 0xAA);
             EXPECT_EQ(r.engine.record(5, 26, 0), expected);
         }},
        {"a line without a write under way is refused",
         {{recordFrame(kPears), "<NAK>"}},
         [](Rig& r) { EXPECT_EQ(r.box.counters().linesStored, 0u); }},
    };
    for (const Script& s : scripts) run(s);
}

// After C104 come two digits, two scale fields of two digits and a value. BHC1040005000 has scale
// 05 in the first field, BJC1040000052 has it in the second with value 2. A frame that fills both
// fields is refused.
TEST(VandsimGatewayBox, SpecialCommandsChangeTheScaleStatus) {
    const std::vector<Script> scripts = {
        {"password, bloq, clrgt and its confirmation",
         {{frame("BOS 05123456"), frame("bO05")},
          {frame("BHC1040005000"), frame("bH05")},
          {frame("BJC1040000052"), frame("bJ05")},
          {frame("BjC1040000052"), ""}},
         [](Rig& r) {
             // The confirmation, Bj, gets no answer even when it is accepted, so the counters here
             // are the only sign that it was taken.
             const vandsim::ScaleStatus st = r.box.status(5);
             EXPECT_EQ(st.password, "123456");
             EXPECT_TRUE(st.blocked);
             EXPECT_EQ(st.blockCount, 1u);
             EXPECT_EQ(st.clearCount, 1u);
             EXPECT_EQ(st.lastClearValue, 2);
             EXPECT_EQ(st.confirmCount, 1u);
             EXPECT_EQ(st.lastConfirmValue, 2);
             // A command for scale 5 must leave the other scales alone.
             EXPECT_FALSE(r.box.status(7).blocked);
         }},
        {"scale 0 names every scale of the box",
         {{frame("BOS 00654321"), frame("bO00")}},
         [](Rig& r) {
             // Scale 12 is on another line than 5 and 7, and is reached as well.
             for (unsigned s : {5u, 7u, 12u}) EXPECT_EQ(r.box.status(s).password, "654321") << s;
         }},
        {"refused: a scale that is not there, both scale fields, a bad frame",
         {{frame("BHC1040009000"), "<NAK>"},
          {frame("BHC1040005050"), "<NAK>"},
          {frame("BHX1040005000"), "<NAK>"},
          {frame("BOS 0512345"), "<NAK>"},
          {frame("BjC1040009000"), ""}},
         [](Rig& r) { EXPECT_FALSE(r.box.status(5).blocked); }},
    };
    for (const Script& s : scripts) run(s);
}

TEST(VandsimGatewayBox, LabelsAndPicturesTravelAsHexDigits) {
    // 24 bytes, which travel as 48 hex digits.
    const Bytes row = pattern(24, 11);
    // In 0538004700 the digits are scale 05, file 38, record 0047 in decimal and two more. The
    // label reply is a bare line between STX and ETX, without the CR LF and check digits that a
    // record frame has.
    const std::vector<Script> scripts = {
        {"label read: the record line, printable, ended by ETX",
         {{frame("BKS 0547000000"), "<STX>S 05 00 " + hexOf(pattern(32, 7)) + "<ETX>"}}},
        {"logo and format rows written, then read back by record",
         {{frame("BLS 0538004700" + hexOf(row)), "<ETX>"},
          {frame("BLS 0539014200" + hexOf(row)), "<ETX>"},
          {frame("2S 05380000470000470000"), "<ACK>" + recordFrame("S 05 47 " + hexOf(row))},
          {frame("2S 05390001420001420000"), "<ACK>" + recordFrame("S 05 42 " + hexOf(row))}},
         [row](Rig& r) {
             EXPECT_EQ(r.engine.record(5, 38, 47), row);
             // The line read back shows this record as 42, the last two digits of 142; the engine
             // still has it under its full number.
             EXPECT_EQ(r.engine.record(5, 39, 142), row);
         }},
        {"refused: a record beyond the file, a scale not there, no text",
         {{frame("BKS 0547003200"), "<NAK>"},
          {frame("BKS 0947000000"), "<NAK>"},
          {frame("BLS 0538004700"), "<NAK>"}}},
    };
    for (const Script& s : scripts) run(s);
}

// Check digits are the sum of the body's characters modulo 100. E0000Q adds up to 69 + 4 * 48 + 81
// = 342, hence 42. With P the sum is 341, so the 40 sent in one script is wrong.
TEST(VandsimGatewayBox, LineControl) {
    const std::vector<Script> scripts = {
        {"ENQ is answered with ACK", {{"<ENQ>", "<ACK>"}, {"<ENQ><ENQ>", "<ACK><ACK>"}}},
        {"line frames select a line",
         {{"<STX>E0000Q42<ETX><NUL>", "<ACK>"}, {"<STX>E0000S44<ETX><NUL>", "<ACK>"}},
         [](Rig& r) { EXPECT_EQ(r.box.selectedLine(), 4u); }},
        {"the analysis lists the lines, their scales and S entries",
         {{"<STX>E0000a58<ETX><NUL>", "<CR><LF>L1:5 s3p5<CR><LF>L2:7 <CR><LF>L3: <CR><LF>L4: <CR><LF><EOT>"}}},
        {"bad check digits are answered with NAK",
         {{"<STX>E0000P40<ETX><NUL>", "<NAK>"}, {"<STX>2S 05220000100000100000" "00<ETX>", "<NAK>"}},
         [](Rig& r) {
             // Both kinds of frame are counted, the line frame and the read request.
             EXPECT_EQ(r.box.counters().badCheckDigits, 2u);
             // The refused frame has not changed the line, which is 1 from the start.
             EXPECT_EQ(r.box.selectedLine(), 1u);
         }},
        {"an unknown line frame is refused", {{frame("E0000X"), "<NAK>"}}},
    };
    for (const Script& s : scripts) run(s);
}

TEST(VandsimGatewayBox, AnalysisTextCanBeSet) {
    Rig rig;
    // The text is given without the CR LF in front and the EOT at the end; the box adds both when
    // it answers.
    rig.box.setAnalysisText("L1:12 s3p1\r\nL2:4 \r\n");
    EXPECT_EQ(joined(rig.box.feed(wire("<STX>E0000a58<ETX><NUL>"))),
              wire("<CR><LF>L1:12 s3p1<CR><LF>L2:4 <CR><LF><EOT>"));
    // Goes back to the text that the box builds from its own lines and scales.
    rig.box.resetAnalysisText();
    EXPECT_EQ(rig.box.analysisText(), "L1:5 s3p5\r\nL2:7 \r\nL3: \r\nL4: \r\n");
    // Moving a scale moves it in the analysis too.
    ASSERT_TRUE(rig.box.placeScale(4, 5));
    EXPECT_EQ(rig.box.analysisText(), "L1: \r\nL2:7 \r\nL3: \r\nL4:5 s3p5\r\n");
    EXPECT_EQ(rig.box.lineScales(4), std::vector<unsigned>{5});
    // Refused, as there are four lines. The next call fails because the engine has no scale 6.
    EXPECT_FALSE(rig.box.placeScale(5, 7));
    EXPECT_FALSE(rig.box.placeScale(1, 6));
}

TEST(VandsimGatewayBox, LogsFramesAsTextAndHidesThePassword) {
    const std::string path = ::testing::TempDir() + "sim_gateway_log.txt";
    Rig rig;
    std::string error;
    ASSERT_TRUE(rig.box.openFrameLog(path, error)) << error;
    // feed also hands out the log lines of this one call, and they must equal those kept in
    // frameLog().
    std::vector<std::string> echoed;
    // The NUL between the frames is dropped and gets no log line.
    rig.box.feed(wire("<ENQ><NUL>" + frame("2S 05220000100000100000") + "<ACK>" + frame("BOS 05123456")), &echoed);
    const std::vector<std::string> expected = {
        "<ENQ>",
        "<STX>2S 05220000100000100000" + gwtest::digits("2S 05220000100000100000") + "<ETX>",
        "<ACK>",
        "<STX>BOS 05******" + gwtest::digits("BOS 05123456") + "<ETX>",
    };
    // The stars replace the password one for one, while the check digits are those of the frame as
    // it was received.
    EXPECT_EQ(rig.box.frameLog(), expected);
    EXPECT_EQ(echoed, expected);
    // The ENQ, the read, the ACK and the password frame.
    EXPECT_EQ(rig.box.counters().requests, 4u);
    // A password frame cut short shows none of its characters either.
    rig.box.feed(wire("<STX>BOS 051234<ETX>"));
    // Of 051234, the last two characters stand where check digits belong. They are masked too,
    // since in a frame cut short they may be part of the password.
    EXPECT_EQ(rig.box.frameLog().back(), "<STX>BOS 05****<ETX>");
    // The box still has the log open, so each line must have been written out by the time feed
    // returns.
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n" + expected[3] + "\n" +
                                       "<STX>BOS 05****<ETX>\n");
    std::remove(path.c_str());
}

TEST(VandsimGatewayBox, DropsAFrameTooLongToBeOne) {
    Rig rig;
    // Longer than the collector accepts for a body, and made of a character that is valid in one,
    // so the length alone decides.
    const std::string endless(vandsim::gateway::Collector::kMaxBody + 10, '7');
    EXPECT_TRUE(rig.box.feed(wire("<STX>" + endless + "<ETX>")).empty());
    EXPECT_EQ(rig.box.counters().malformed, 1u);
    EXPECT_EQ(rig.box.counters().requests, 0u);
    // The collector must find its way back: after the dropped frame the next request is answered
    // as usual.
    EXPECT_EQ(joined(rig.box.feed(wire("<ENQ>"))), wire("<ACK>"));
}

}  // namespace

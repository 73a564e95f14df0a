// SPDX-License-Identifier: MIT
// ltest and analin through the exports: the configuration reads they send,
// their refusals, and the gateway form against a scripted box.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interface_fixture.h"
#include "unit/gateway/gateway_fixture.h"
#include "vanddll.h"

namespace {

// Drives ltest and analin against the fake scale and then a scripted gateway box, and compares the
// requests sent and the text written to the caller's buffers. A gateway test fills reply and,
// where scales are to answer, records before it calls analin; Answer then serves the frames from
// them and logs line selections and reads for the checks. Buffers filled with this value show
// whether a refused call wrote to them.
constexpr char kUntouched = 0x55;

TEST_F(InterfaceTest, SurveyReadsAreConfigurationReadsInModeT) {
    OpenFakePort();
    std::vector<char> s(256), k(64), info(8192);
    ASSERT_EQ(analin(s.data(), k.data(), info.data()), 0);
    // The fake scale answers every address with blanks: a count of 20
    // ("20"), kind 20, so addresses 1 to 20 are S scales.
    ASSERT_EQ(scale.requests.size(), 60u);
    const uint8_t files[3] = {3, 11, 25};
    for (size_t i = 0; i < scale.requests.size(); ++i) {
        const std::vector<uint8_t>& r = scale.requests[i].bytes;
        // Three reads go to one address before the next: requests 0 to 2 carry address 1, and
        // request 59 gives 59 / 3 + 1 = 20.
        EXPECT_EQ(r[0], i / 3 + 1) << i;  // the scale number itself: mode T
        EXPECT_EQ(r[2], 'P') << i;
        EXPECT_EQ(r[3], files[i % 3]) << i;
        EXPECT_EQ(r[4], 0) << i;
    }
    // Index 0 stands for no scale, so the kind of scale n is at index n; ltest below starts with
    // scale 1 at index 0 and puts the 0 last.
    EXPECT_EQ(std::string(k.data()), "0" + std::string(20, 'S'));
    EXPECT_EQ(TextsOf("Analin"), (std::vector<std::string>{"Entrem Analin", "Sortim Analin"}));
    EXPECT_EQ(TextsOf("ExeCmdDire").front(), "CFG T 1 4");

    scale.requests.clear();
    ASSERT_EQ(ltest(k.data()), 0);
    EXPECT_EQ(std::string(k.data()), std::string(20, 'S') + "0");
    EXPECT_EQ(scale.requests.size(), 20u);
}

TEST_F(InterfaceTest, SurveysRefuseMissingBuffersBeforeAnythingIsSent) {
    // Device type 1 takes the Direct path and 0 the gateway path, so both have to reject a null
    // pointer before the first request.
    for (int deviceType : {1, 0}) {
        LinkSettings.deviceType = deviceType;
        OpenFakePort();
        std::vector<char> a(256, kUntouched), b(256, kUntouched);
        EXPECT_EQ(ltest(nullptr), VANDDLL_E_NULL_ARGUMENT);
        EXPECT_EQ(analin(nullptr, a.data(), b.data()), VANDDLL_E_NULL_ARGUMENT);
        EXPECT_EQ(analin(a.data(), nullptr, b.data()), VANDDLL_E_NULL_ARGUMENT);
        EXPECT_EQ(analin(a.data(), b.data(), nullptr), VANDDLL_E_NULL_ARGUMENT);
        EXPECT_EQ(a, std::vector<char>(256, kUntouched));
        EXPECT_EQ(b, std::vector<char>(256, kUntouched));
        EXPECT_TRUE(scale.requests.empty());
    }
}

TEST_F(InterfaceTest, AGatewayDeviceOnTheSocketIsNotSurveyed) {
    LinkSettings.deviceType = 0;
    app().ethernetInUse = 1;
    app().ChooseCommands();
    std::vector<char> a(256, kUntouched), b(256, kUntouched), c(256, kUntouched);
    EXPECT_EQ(ltest(a.data()), VANDDLL_E_GATEWAY_ON_SOCKET);
    EXPECT_EQ(analin(a.data(), b.data(), c.data()), VANDDLL_E_SERIAL_ONLY);
    for (const std::vector<char>* v : {&a, &b, &c}) EXPECT_EQ(*v, std::vector<char>(256, kUntouched));
    EXPECT_TRUE(scale.requests.empty());
}

// A gateway box with scales on its lines: line frames are acknowledged, the
// line analysis is answered with reply, and a read of a scale on the selected
// line with its configuration line, then the end frame.
class GatewaySurveyTest : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        app().SetLinks(&box, nullptr, &clock);
        LinkSettings.deviceType = 0;
        LinkSettings.timeoutMs = 1000;
        LinkSettings.retries = 1;
        OpenFakePort();
        box.respond = [this](const Bytes& w, int) { return Answer(w); };
    }

    // Picks the answer from the shape of the frame; an empty result means the box stays silent. A
    // read takes two steps: the first answer carries the acknowledgement and the record, and the
    // end frame follows once the caller acknowledges in turn.
    Bytes Answer(const Bytes& w) {
        // The analysis request is matched whole, ahead of the looser test on length and letter
        // below, so it is never logged as a line selection.
        if (w == Cat11("E0000a58")) return reply;
        if (w.size() == 11 && w[1] == 'E') {
            line_ = w[6] - 'P';
            selections.push_back(line_);
            return {0x06};
        }
        if (w.size() >= 27 && w[0] == 0x02 && w[1] == '2') {
            const int number = (w[4] - '0') * 10 + (w[5] - '0');
            const int file = (w[6] - '0') * 10 + (w[7] - '0');
            reads.push_back(std::to_string(line_) + ":" + std::to_string(number) + ":" + std::to_string(file));
            const auto it = records.find({line_, number});
            if (it == records.end()) return {};
            pendingEnd_ = true;
            char head[16];
            std::snprintf(head, sizeof head, "T %02d 0000 ", number);
            Bytes out{0x06};
            // at() throws for a file the scale has no record of, so an entry in records needs
            // every file that is read.
            const Bytes frame = RecordFrame(head + it->second.at(file));
            out.insert(out.end(), frame.begin(), frame.end());
            return out;
        }
        if (w == Bytes{0x06} && pendingEnd_) {
            pendingEnd_ = false;
            return EotFrame();
        }
        return {};
    }

    // The hexadecimal pairs of one configuration record per file (3, 11, 25)
    // of a scale with the kind given.
    static std::map<int, std::string> Scale(const char* kind) {
        // Two digits make one byte: the 30 zeros put 01 at byte 15 and the kind at byte 16,
        // counted from 0.
        std::string type4 = std::string(30, '0') + "01" + kind + std::string(38, '0');
        std::string type0 = "5343414C45" + std::string(26, '0') + "2A" + std::string(28, '0');
        return {{3, type4}, {11, type0}, {25, std::string(66, '0')}};
    }

    ScriptedBox box{clock};
    Bytes reply;
    std::map<std::pair<int, int>, std::map<int, std::string>> records;
    std::vector<int> selections;
    std::vector<std::string> reads;

private:
    int line_ = 0;
    bool pendingEnd_ = false;
};

TEST_F(GatewaySurveyTest, PollsTheScalesTheBoxLists) {
    reply = B("\r\nL1:12 s3p1\r\nL2:4 \r\n\x04");
    records[{0, 1}] = Scale("85");
    records[{0, 2}] = Scale("05");
    records[{1, 4}] = Scale("05");
    // The nonzero fill means that the string comparisons below also need analin to write the
    // terminating zero itself.
    std::vector<char> s(256, kUntouched), k(64, kUntouched), info(1024, kUntouched);

    ASSERT_EQ(analin(s.data(), k.data(), info.data()), 0);
    EXPECT_EQ(selections, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(reads, (std::vector<std::string>{"0:1:3", "0:1:11", "0:1:25", "0:2:3", "0:2:11", "0:2:25", "1:4:3",
                                               "1:4:11", "1:4:25"}));
    EXPECT_EQ(std::string(s.data()), "S0>L?p?\r\nS1>L?p?\r\nS2>L?p?\r\nS3>L0p5\r\nS4>L?p?\r\n"
                                     "S5>L?p?\r\nS6>L?p?\r\nS7>L?p?\r\nS8>L?p?\r\nS9>L?p?\r\n");
    EXPECT_EQ(std::string(k.data()), "0MS0000000000S000000000000000000");
    EXPECT_EQ(std::string(info.data()), "T 01 SCALE 0042 00 00 00 0000 00 85 000000 0000\r\n"
                                        "T 02 SCALE 0042 00 00 00 0000 00 05 000000 0000\r\n"
                                        "T 13 SCALE 0042 00 00 00 0000 00 05 000000 0000\r\n");
}

TEST_F(GatewaySurveyTest, AnAnalysisReplyWithoutItsLineEndLeavesTheBuffersUnwritten) {
    // Differs from the reply in the test above only by the missing CR LF at the start, and that
    // alone turns success into a refusal.
    reply = B("L1:12 s3p1\r\nL2:4 \r\n\x04");
    std::vector<char> s(64, kUntouched), k(64, kUntouched), info(64, kUntouched);
    EXPECT_EQ(analin(s.data(), k.data(), info.data()), VANDDLL_E_REFUSED);
    for (const std::vector<char>* b : {&s, &k, &info}) EXPECT_EQ(*b, std::vector<char>(64, kUntouched));
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(reads.empty());
}

TEST_F(GatewaySurveyTest, AMalformedTextEndsTheParse) {
    // The second text lacks its L, so parsing stops there. L3 is well formed but comes too late:
    // scale 5 is not read although records holds it, and the call still succeeds with what came
    // before.
    reply = B("\r\nL1:2 \r\n2:4 \r\nL3:5 \r\n\x04");
    records[{0, 2}] = Scale("05");
    records[{2, 5}] = Scale("05");
    std::vector<char> s(256), k(64), info(1024);
    ASSERT_EQ(analin(s.data(), k.data(), info.data()), 0);
    EXPECT_EQ(reads, (std::vector<std::string>{"0:2:3", "0:2:11", "0:2:25"}));
    EXPECT_EQ(std::string(k.data()), "00S" + std::string(29, '0'));
}

}  // namespace

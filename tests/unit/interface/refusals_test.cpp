// SPDX-License-Identifier: MIT
// Caller mistakes that the wire cannot carry are refused before anything is
// sent; the values at the edge of what it carries still go out intact.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "vanddll.h"

namespace {

char g_read[64 * 1024];

// A PLU line of the scale-to-PC form for scale 5 and the given record.
std::string PluLine(const char* record) {
    return std::string("S 05 ") + record + " 1 1 APPLES                   001250 05 00000199 2 1 1 1\r\n";
}

struct RefusalCase {
    const char* name;
    int (*call)();
    int expected;
};

const RefusalCase kRefusals[] = {
    // Record numbers travel in two bytes.
    {"plw range beyond 16 bits", [] { return plw('S', 5, 65543, 65543, PluLine("065543").c_str()); }, VANDDLL_E_RANGE},
    {"car INT_MIN", [] { return car('S', 5, INT_MIN, INT_MIN, g_read); }, VANDDLL_E_RANGE},
    {"car negative first", [] { return car('S', 5, -1, 3, g_read); }, VANDDLL_E_RANGE},
    {"famw last 65536", [] { return famw('S', 5, 0, 65536, ""); }, VANDDLL_E_RANGE},
    {"lotr negative", [] { return lotr('S', 5, -1, 0, g_read); }, VANDDLL_E_RANGE},
    {"ivar first beyond", [] { return ivar('S', 5, 70000, 2, g_read); }, VANDDLL_E_RANGE},
    {"bobr beyond", [] { return bobr('S', 5, 0, 65536, g_read, 1); }, VANDDLL_E_RANGE},
    {"plr records beyond", [] { return plr('S', 5, 65535, 65536, g_read, 0); }, VANDDLL_E_RANGE},
    {"plr sub-records beyond", [] { return plr('S', 5, 65536, 65536, g_read, 95); }, VANDDLL_E_RANGE},
    // The selector travels in one byte, and so does each sub-record of plr.
    {"plr selector 256", [] { return plr('S', 5, 1, 1, g_read, 256); }, VANDDLL_E_RANGE},
    {"plr selector 345", [] { return plr('S', 5, 1, 1, g_read, 345); }, VANDDLL_E_RANGE},
    {"plr selector 346", [] { return plr('S', 5, 1, 1, g_read, 346); }, VANDDLL_E_RANGE},
    {"plr selector -1", [] { return plr('S', 5, 1, 1, g_read, -1); }, VANDDLL_E_RANGE},
    {"plr selector INT_MIN", [] { return plr('S', 5, 1, 1, g_read, INT_MIN); }, VANDDLL_E_RANGE},
    // The clear value travels in one byte.
    {"clrgt 256", [] { return clrgt('S', 5, 256); }, VANDDLL_E_RANGE},
    {"clrgt -1", [] { return clrgt('S', 5, -1); }, VANDDLL_E_RANGE},
    // A scale holds labels 0 to 9.
    {"label_er 10", [] { return label_er('S', 5, 10); }, VANDDLL_E_RANGE},
    {"label_er 255", [] { return label_er('S', 5, 255); }, VANDDLL_E_RANGE},
    {"label_er 256", [] { return label_er('S', 5, 256); }, VANDDLL_E_RANGE},
    {"labelr 10", [] { return labelr('S', 5, 10, "refused-label.lbl"); }, VANDDLL_E_RANGE},
    {"labelw 255", [] { return labelw('S', 5, 255, "refused-label.lbl"); }, VANDDLL_E_RANGE},
    {"label_er -1", [] { return label_er('S', 5, -1); }, VANDDLL_E_RANGE},
    // The password is six digits in packed BCD.
    {"pass two digits", [] { return pass('S', 5, "12"); }, VANDDLL_E_PASSWORD},
    {"pass seven digits", [] { return pass('S', 5, "1234567"); }, VANDDLL_E_PASSWORD},
    {"pass control values", [] { return pass('S', 5, "7<7=7>"); }, VANDDLL_E_PASSWORD},
    {"pass letter", [] { return pass('S', 5, "12345a"); }, VANDDLL_E_PASSWORD},
    {"pass line end", [] { return pass('S', 5, "123456\r\n"); }, VANDDLL_E_PASSWORD},
    {"pass empty", [] { return pass('S', 5, ""); }, VANDDLL_E_PASSWORD},
    {"pass null", [] { return pass('S', 5, nullptr); }, VANDDLL_E_NULL_ARGUMENT},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public InterfaceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsRefusedBeforeAnythingIsSent) {
    OpenFakePort();
    EXPECT_EQ(GetParam().call(), GetParam().expected);
    EXPECT_TRUE(scale.requests.empty());
    EXPECT_TRUE(TextsOf("ExeCmdDirect").empty());
    EXPECT_EQ(app().g_bLabelErase, 0);
}

INSTANTIATE_TEST_SUITE_P(CallerMistakes, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(InterfaceTest, WithNoLinkOpenACommandStillAnswersOneFirst) {
    EXPECT_EQ(car('S', 5, INT_MIN, INT_MIN, g_read), VANDDLL_E_NO_LINK);
    EXPECT_EQ(plr('S', 5, 1, 1, g_read, 346), VANDDLL_E_NO_LINK);
    EXPECT_EQ(pass('S', 5, "12"), VANDDLL_E_NO_LINK);
}

TEST_F(InterfaceTest, RecordsAtTheEdgesOfTwoBytesGoOutWhole) {
    OpenFakePort();
    ASSERT_EQ(car('S', 5, 65535, 65534, g_read), 0);
    ASSERT_EQ(scale.requests.size(), 2u);
    EXPECT_EQ(scale.requests[1].bytes[4], 0xFF);
    EXPECT_EQ(scale.requests[1].bytes[5], 0xFF);

    // A line outside the command's range is skipped; it never wraps onto a
    // record that the range holds.
    scale.requests.clear();
    ASSERT_EQ(plw('S', 5, 0, 65535, PluLine("065543").c_str()), 0);
    EXPECT_TRUE(scale.requests.empty());
}

TEST_F(InterfaceTest, PluSelectorsAtTheEdgeOfTheByte) {
    OpenFakePort();
    ASSERT_EQ(plr('S', 5, 3, 3, g_read, 89), 0);
    ASSERT_EQ(scale.requests.size(), 1u);
    EXPECT_EQ(scale.requests[0].bytes[6], 89);

    // 255, the largest selector, reads sub-records 0 to 165.
    // Untraced: the queue, which nothing drains here, would fill up.
    scale.requests.clear();
    SetAllTraceFlags(0);
    ASSERT_EQ(plr('S', 5, 3, 3, g_read, 255), 0);
    SetAllTraceFlags(1);
    ASSERT_EQ(scale.requests.size(), 166u);
    EXPECT_EQ(scale.requests.back().bytes[6], 165);

    // Through a gateway the selector itself travels, in four digits.
    // (The fake scale speaks Direct only: the gateway read times out.)
    LinkSettings.deviceType = 0;
    OpenFakePort();
    EXPECT_EQ(plr('S', 5, 3, 3, g_read, 9999), VANDDLL_E_TIMEOUT);
    EXPECT_EQ(plr('S', 5, 3, 3, g_read, 10000), VANDDLL_E_RANGE);
}

// A scale number beyond the address byte would reach another scale: scale
// 200 in mode 'S' is the address of scale 72 in mode 'T'.
TEST_F(InterfaceTest, ScaleNumbersBeyondTheAddressAreRefused) {
    OpenFakePort();
    struct Row {
        int mode, scale;
        bool refused;
    } const rows[] = {{'S', 127, false}, {'S', 128, true}, {'S', 200, true},
                      {'T', 255, false}, {'T', 256, true},  {'S', -1, true}};
    for (const Row& r : rows) {
        scale.requests.clear();
        const int32_t read = plr(r.mode, r.scale, 1, 1, g_read, 0);
        const int32_t block = bloq(r.mode, r.scale);
        if (r.refused) {
            EXPECT_EQ(read, VANDDLL_E_RANGE) << r.scale;
            EXPECT_EQ(block, VANDDLL_E_RANGE) << r.scale;
            EXPECT_TRUE(scale.requests.empty()) << r.scale;
        } else {
            // (The fake scale names another origin for 255 in mode 'T'.)
            EXPECT_NE(read, VANDDLL_E_RANGE) << r.scale;
            EXPECT_FALSE(scale.requests.empty()) << r.scale;
        }
    }
}

TEST_F(InterfaceTest, LabelAndPasswordAtTheirEdges) {
    OpenFakePort();
    ASSERT_EQ(label_er('S', 5, 9), 0);
    ASSERT_EQ(scale.requests.size(), 1u);
    EXPECT_EQ(scale.requests[0].bytes[6], 9);

    scale.requests.clear();
    ASSERT_EQ(pass('S', 5, "012345"), 0);
    ASSERT_EQ(scale.requests.size(), 1u);
    EXPECT_EQ(scale.requests[0].bytes, (std::vector<uint8_t>{0x85, 0x00, 'O', 0x01, 0x23, 0x45, 0xC3}));
}

TEST_F(InterfaceTest, RemotePortOutsideSixteenBitsIsRefusedBeforeASocketExists) {
    LinkSettings.deviceType = 0;
    for (int port : {0, -1, 65536, 65536 + 5000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(opensocket("127.0.0.1", 0, port), VANDDLL_E_RANGE) << port;
        EXPECT_EQ(app().ethernetInUse, 0) << port;
        EXPECT_EQ(LinkSettings.deviceType, 0) << port;  // nothing changed
    }
    ASSERT_EQ(opensocket("127.0.0.1", 0, 65535), 0);
    EXPECT_EQ(app().ethernetInUse, 1);
    EXPECT_EQ(closesockets(), 0);
}

// Every device type but the gateway's 0 runs the Direct flows; openport
// stores it with the other values before it opens, as it stores them all.
TEST_F(InterfaceTest, OpenportTakesAnyDeviceTypeAndKeepsTheSettings) {
    setenv("VANDDLL_COM9", "/nonexistent/vanddll-port", 1);
    const CLinkSettings& s = LinkSettings;
    for (int deviceType : {3, 7, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(openport(8, 6, 1, 3, 2, 77, deviceType), VANDDLL_E_NO_LINK) << deviceType;
        const std::vector<long long> stored = {s.portIndex,     s.baudIndex,  s.parityIndex, s.dataBitsIndex,
                                               s.stopBitsIndex, s.portOption, s.deviceType,  app().portOpen};
        EXPECT_EQ(stored, (std::vector<long long>{8, 6, 1, 3, 2, 77, deviceType, 0})) << deviceType;

        OpenFakePort();
        ClearTrace();
        scale.requests.clear();
        EXPECT_EQ(car('S', 5, 1, 1, g_read), 0) << deviceType;
        EXPECT_EQ(TextsOf("ExeCmdDirect").size(), 1u) << deviceType;
        EXPECT_EQ(scale.requests.size(), 1u) << deviceType;
        app().portOpen = 0;
    }
    unsetenv("VANDDLL_COM9");
}

}  // namespace

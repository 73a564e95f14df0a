// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "vand/line_options.h"

namespace {

// Checks the parsers behind the line options: a framing text into three setting indexes, a speed
// into its index in the port table, and a COM name into its number. Input they do not accept gives
// false, -1 and 0 in turn, and a refused framing must leave the settings as they were.
TEST(LineOptions, FramingTexts) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t dataBits, parity, stop;  // as the settings hold them
    } cases[] = {
        {nullptr, true, 4, 0, 0}, {"8N1", true, 4, 0, 0}, {"7E2", true, 3, 1, 2}, {"5o1.5", true, 1, 2, 1},
        {"8M1", true, 4, 3, 0},   {"6S2", true, 2, 4, 2},
        {"", false, 0, 0, 0},     {"9N1", false, 0, 0, 0}, {"4N1", false, 0, 0, 0}, {"8X1", false, 0, 0, 0},
        {"8N3", false, 0, 0, 0},  {"8N1.", false, 0, 0, 0}, {"8N", false, 0, 0, 0}, {"8N1 ", false, 0, 0, 0},
        {"8N1.55", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LinkParams p;
        // No framing gives 99, so a refused text can be seen to have changed nothing.
        p.dataBitsIndex = 99;
        EXPECT_EQ(ParseFraming(c.text, &p), c.ok) << (c.text ? c.text : "null");
        if (!c.ok) {
            EXPECT_EQ(p.dataBitsIndex, 99u) << c.text;
            continue;
        }
        // The index is the number of data bits less 4, so 7E2 gives 3. Stop bits of 1, 1.5 and 2
        // give 0, 1 and 2.
        EXPECT_EQ(p.dataBitsIndex, c.dataBits);
        EXPECT_EQ(p.parityIndex, c.parity);
        EXPECT_EQ(p.stopBitsIndex, c.stop);
    }
}

TEST(LineOptions, SpeedsAreThoseOfThePortTable) {
    EXPECT_EQ(BaudIndexOf(110), 0);
    EXPECT_EQ(BaudIndexOf(9600), 6);
    EXPECT_EQ(BaudIndexOf(115200), 12);
    EXPECT_EQ(BaudIndexOf(256000), 14);
    for (int bad : {0, -9600, 12, 9601, 230400}) EXPECT_EQ(BaudIndexOf(bad), -1) << bad;
}

TEST(LineOptions, ComNames) {
    // Case does not matter, but the whole text must match and the number lie within 1 to 255.
    EXPECT_EQ(ComNumberOf("COM1"), 1u);
    EXPECT_EQ(ComNumberOf("com12"), 12u);
    EXPECT_EQ(ComNumberOf("COM255"), 255u);
    for (const char* other : std::initializer_list<const char*>{"COM0", "COM256", "COM", "COMx", "/dev/ttyS0", "COM1 ", "XCOM1", "", nullptr})
        EXPECT_EQ(ComNumberOf(other), 0u) << (other ? other : "null");
}

}  // namespace

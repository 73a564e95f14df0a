// SPDX-License-Identifier: MIT
// The simulator's own codec: checksums, escapes, the serial frame collector.
#include <gtest/gtest.h>

#include "sim_test_util.h"
#include "vandsim/wire.h"

namespace {

using simtest::bytesOf;
using vandsim::Bytes;

// The expected byte is 256 minus the low byte of the sum. In the first row 81+50+02+05 is hex D8,
// and 100-D8 gives 28. A sum that is already a multiple of 256, or an empty input, gives 00.
TEST(VandsimWire, ChecksumMakesTheSumAMultipleOf256) {
    struct Case {
        const char* bytes;
        uint8_t checksum;
    };
    const Case cases[] = {
        {"81 00 50 02 05 00 00", 0x28},
        {"", 0x00},
        {"00", 0x00},
        {"01", 0xFF},
        {"ff ff", 0x02},
    };
    for (const Case& c : cases) EXPECT_EQ(vandsim::checksum(bytesOf(c.bytes)), c.checksum) << c.bytes;
}

// The four bytes 7C to 7F travel as 7E followed by their low two bits, so 7F becomes 7E 03. The
// last row holds the neighbours 7B and 80, which must pass unescaped.
TEST(VandsimWire, StuffingEscapesTheFramingBytesAndUnstuffingRestoresThem) {
    struct Case {
        const char* body;
        const char* wire;
    };
    const Case cases[] = {
        {"7c", "7c 7c 7e 00 7d"},
        {"7d", "7c 7c 7e 01 7d"},
        {"7e", "7c 7c 7e 02 7d"},
        {"7f", "7c 7c 7e 03 7d"},
        {"80 7b 00", "7c 7c 80 7b 00 7d"},
    };
    for (const Case& c : cases) {
        const Bytes wire = vandsim::stuffFrame(bytesOf(c.body));
        EXPECT_EQ(wire, bytesOf(c.wire)) << c.body;
        Bytes back;
        // The pointer skips the two opening bars, and the length leaves out those bars and the
        // closing 7D. For body 7C the wire has 5 bytes, so 2 are unstuffed: 7E 00.
        ASSERT_TRUE(vandsim::unstuffBody(wire.data() + 2, wire.size() - 3, back));
        EXPECT_EQ(back, bytesOf(c.body));
    }
}

TEST(VandsimWire, UnstuffingRefusesBrokenEscapes) {
    // An escape needs a second byte from 00 to 03. The first two bodies end right after the 7E,
    // and the other two follow it with a value out of that range.
    for (const char* body : {"7e", "01 7e", "7e 04", "7e 7c"}) {
        const Bytes b = bytesOf(body);
        Bytes out;
        EXPECT_FALSE(vandsim::unstuffBody(b.data(), b.size(), out)) << body;
    }
}

TEST(VandsimWire, HexLineIsLowercasePairsSeparatedByBlanks) {
    EXPECT_EQ(vandsim::hexLine(bytesOf("7C 0a FF 00")), "7c 0a ff 00");
    EXPECT_EQ(vandsim::hexLine(Bytes{}), "");
}

TEST(VandsimWire, HiddenPasswordLeavesEveryOtherByteOfTheLine) {
    struct Case {
        const char* bytes;
        const char* line;
    };
    const Case cases[] = {
        {"7c 7c 85 00 4f 12 34 56 90 7d", "7c 7c 85 00 4f ** ** ** 90 7d"},
        // An escaped password byte hides both bytes of its pair, and no more.
        {"7c 7c 85 00 4f 7e 00 34 56 18 7d", "7c 7c 85 00 4f ** ** ** ** 18 7d"},
        {"7c 7c 85 00 4f 12 7e 01 56 7e 02 7d", "7c 7c 85 00 4f ** ** ** ** 7e 02 7d"},
        // Bars after the opening pair, two frames in one datagram, a cut frame.
        {"7c 7c 7c 85 00 4f 12 34 56 90 7d", "7c 7c 7c 85 00 4f ** ** ** 90 7d"},
        {"7c 7c 85 00 50 12 34 56 7d 7c 7c 85 00 4f 12 34 56 90 7d",
         "7c 7c 85 00 50 12 34 56 7d 7c 7c 85 00 4f ** ** ** 90 7d"},
        {"7c 7c 85 00 4f 12", "7c 7c 85 00 4f **"},
        // Other commands and bytes outside frames are shown as they are.
        {"7c 7c 85 00 50 02 05 00 00 7d", "7c 7c 85 00 50 02 05 00 00 7d"},
        {"4f 12 34 56", "4f 12 34 56"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf(c.bytes);
        // Hiding counts three password bytes after escapes are resolved, not three wire bytes. In
        // the third row 12, 7E 01 and 56 make four stars, and the escaped checksum 7E 02 stays
        // visible.
        EXPECT_EQ(vandsim::hexLineHidingPassword(bytes.data(), bytes.size()), c.line) << c.bytes;
    }
}

TEST(VandsimWire, CollectorFindsFramesInAByteStream) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> frames;
    };
    // The frame is well formed apart from its length, 1103 bytes in all. The row shows that the
    // collector drops it and still finds the short frame behind it.
    std::string oversized = "7c 7c";
    for (int i = 0; i < 1100; ++i) oversized += " 41";
    oversized += " 7d";
    const Case cases[] = {
        {"plain", "7c 7c 81 00 50 7d", {"7c 7c 81 00 50 7d"}},
        {"noise before", "00 41 7d 7c 41 7c 7c 81 7d", {"7c 7c 81 7d"}},
        {"extra bars after the start", "7c 7c 7c 7c 7c 81 7d", {"7c 7c 81 7d"}},
        {"cut frame then a whole one", "7c 7c 81 00 7c 7c 82 7d", {"7c 7c 82 7d"}},
        {"two frames", "7c 7c 01 7d 7c 7c 02 7d", {"7c 7c 01 7d", "7c 7c 02 7d"}},
        {"oversized frame dropped", oversized + " 7c 7c 03 7d", {"7c 7c 03 7d"}},
        {"no end", "7c 7c 81 00 50", {}},
    };
    for (const Case& c : cases) {
        // A new collector for each row keeps an unfinished frame from running into the next
        // stream.
        vandsim::FrameCollector collector;
        std::vector<std::string> found;
        for (uint8_t b : bytesOf(c.stream))
            if (collector.push(b)) found.push_back(vandsim::hexLine(collector.frame()));
        EXPECT_EQ(found, c.frames) << c.name;
    }
}

}  // namespace

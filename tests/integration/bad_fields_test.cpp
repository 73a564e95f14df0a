// SPDX-License-Identifier: MIT
// Write lines against the simulated scale and box: what a read gives goes
// back unchanged, and a field that does not fit its kind reaches no scale.
#include <string>

#include "gateway_session.h"
#include "session.h"
#include "written_records.h"

namespace {

using WriteFn = int(VANDDLL_API*)(int, int, int, int, const char*);
using ReadFn = int(VANDDLL_API*)(int, int, int, int, char*);

std::string PluLine(int record, const char* price = "001250", const char* flags = "1 1") {
    char line[96];
    std::snprintf(line, sizeof line, "S 05 %06d %s APPLES                   %s 05 00000199 2 1 1 1", record, flags,
                  price);
    return line;
}

int VANDDLL_API PluRead(int mode, int scale, int first, int last, char* buffer) {
    return plr(mode, scale, first, last, buffer, 0);
}

bool Stored(const vandsim::Engine& engine, unsigned file, unsigned record) {
    for (uint8_t b : engine.record(5, file, record))
        if (b != 0) return true;
    return false;
}

// Records of every kind of field, with what a read of them writes back:
// hexadecimal letters in the low digit of a code-9 field, a record number
// wider than its layout's width, text padded with NUL bytes, decimal fields.
struct Kept {
    const char* what;
    ReadFn read;
    WriteFn write;
    unsigned file, record;
    vandsim::Bytes data;
    size_t text;  // the record's first bytes are text
};

vandsim::Bytes Pad(vandsim::Bytes b, size_t n) {
    b.resize(n, 0);
    return b;
}

TEST_F(Session, WhatAReadGivesAWriteTakesBackUnchanged) {
    vandsim::Bytes plu = ApplesRecord();
    plu[27] = 0x8B;  // code 9 field 0B (a letter), bits 6 and 7 = 2
    const Kept cases[] = {
        {"PLU", PluRead, plw, 1, 40, plu, 24},
        {"department, hexadecimal letters", pldr, pldw, 4, 7, {0xAF, 0x3C}, 0},
        {"text of a record numbered past its width", car, caw, 0, 123, Pad({'N', 'U', 'T', 'S'}, 24), 24},
        {"lot with decimal fields", tlotr, tlotw, 51, 5, Pad({'L', 'O', 'T', '-', '7', 0, 0, 0, 31, 12, 2, 99}, 36),
         8},
    };
    OpenSerial();
    for (const Kept& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(engine.putRecord(5, c.file, c.record, c.data));
        std::fill(buffer.begin(), buffer.end(), '\0');
        ASSERT_EQ(c.read('S', 5, static_cast<int>(c.record), static_cast<int>(c.record), buffer.data()), 0);
        const std::string line = buffer.data();
        ASSERT_EQ(c.write('S', 5, static_cast<int>(c.record), static_cast<int>(c.record), line.c_str()), 0) << line;
        // The scale gets its record back; text it padded with NUL bytes
        // comes back padded with blanks.
        vandsim::Bytes expected = c.data;
        for (size_t i = 0; i < c.text; ++i)
            if (expected[i] == 0) expected[i] = ' ';
        EXPECT_EQ(engine.record(5, c.file, c.record), expected) << line;
    }
}

// A line whose field is not of its kind stops the write at that line: the
// lines before it are stored, it and those after it reach no scale.
TEST_F(Session, AFieldThatDoesNotFitReachesNoScale) {
    struct Bad {
        const char* what;
        WriteFn write;
        unsigned file;
        std::string good, bad, after;  // records 30, 31, 32
    };
    const Bad cases[] = {
        {"a letter in the price", plw, 1, PluLine(30), PluLine(31, "00X777"), PluLine(32)},
        {"a decimal point in the price", plw, 1, PluLine(30), PluLine(31, "0012.5"), PluLine(32)},
        {"a sign in the price", plw, 1, PluLine(30), PluLine(31, "-01250"), PluLine(32)},
        {"a blank in the price", plw, 1, PluLine(30), PluLine(31, "001 50"), PluLine(32)},
        {"a price of eight digits", plw, 1, PluLine(30), PluLine(31, "00125000"), PluLine(32)},
        {"a bit field X", plw, 1, PluLine(30), PluLine(31, "001250", "X 1"), PluLine(32)},
        {"code 9 above its six bits", pldw, 4, "S 05 0030 00253C 1", "S 05 0031 00453C 1", "S 05 0032 00253C 1"},
        {"a decimal field with letters", tlotw, 51, "S 05 30 LOT-0001 31 12 02 99 000000 000000 00 00 00 00 00",
         "S 05 31 LOT-0001 31 AB 02 99 000000 000000 00 00 00 00 00",
         "S 05 32 LOT-0001 31 12 02 99 000000 000000 00 00 00 00 00"},
        {"text longer than its field", caw, 0, "S 05 30 " + std::string(24, 'A'), "S 05 31 " + std::string(25, 'B'),
         "S 05 32 " + std::string(24, 'C')},
    };
    OpenSerial();
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = server.frameLog().size();
        const std::string text = c.good + "\r\n" + c.bad + "\r\n" + c.after + "\r\n";
        EXPECT_EQ(c.write('S', 5, 30, 32, text.c_str()), VANDDLL_E_BAD_FIELD);
        const std::vector<std::string> frames = server.frameLog();
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(RequestOf(frames.back()).record, 30u);
        EXPECT_TRUE(Stored(engine, c.file, 30));
        EXPECT_FALSE(Stored(engine, c.file, 31));
        EXPECT_FALSE(Stored(engine, c.file, 32));
    }
}

// Through a gateway box the line is not sent either: the write ends with the
// end frame, the box never sees the line, and the call says why, as on a
// Direct link.
TEST_F(GatewaySession, ALineThatDoesNotFitReachesNoScale) {
    struct Row {
        const char* name;
        int first;
        std::string bad;
        int32_t result;
    };
    const Row rows[] = {
        {"a letter in the price", 30, PluLine(31, "00X777"), VANDDLL_E_BAD_FIELD},
        {"a line too long for the frame", 40, PluLine(41) + std::string(60, ' ') + "X", VANDDLL_E_LINE_TOO_LONG},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = PluLine(r.first) + "\r\n" + r.bad + "\r\n" + PluLine(r.first + 2) + "\r\n";
        EXPECT_EQ(plw('S', 5, r.first, r.first + 2, text.c_str()), r.result);
        // The request, the one record frame of the first record, the end frame.
        const std::string prefix = "<STX>S 05 0000" + std::to_string(r.first / 10);
        std::vector<std::string> records;
        for (const std::string& frame : FramesSeen())
            if (frame.rfind(prefix, 0) == 0) records.push_back(frame.substr(5, 11));
        EXPECT_EQ(records, std::vector<std::string>{"S 05 0000" + std::to_string(r.first)});
        EXPECT_NE(FramesSeen().back().find("<EOT>"), std::string::npos) << FramesSeen().back();
        EXPECT_TRUE(Stored(engine, 1, static_cast<unsigned>(r.first)));
        EXPECT_FALSE(Stored(engine, 1, static_cast<unsigned>(r.first + 1)));
        EXPECT_FALSE(Stored(engine, 1, static_cast<unsigned>(r.first + 2)));
    }
}

}  // namespace

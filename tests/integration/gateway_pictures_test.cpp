// SPDX-License-Identifier: MIT
// Logos, format pictures, labels and the clearing templates through the
// simulated gateway box: the rows and records travel as hexadecimal digits.
#include <set>

#include "gateway_session.h"
#include "support/files_here.h"
#include "support/picture_files.h"

namespace {

using testfiles::Bytes;
using testfiles::LabelFile;
using testfiles::PictureBitmap;
using testfiles::PictureRecord;
using testfiles::ReadFile;
using testfiles::WriteFile;
using vandsim::FaultKind;

// Comparing the stored records as well as the file read back matters: a write and a read that
// shared the same mistake would still give the bitmap back.
TEST_F(GatewaySession, LogoRoundTrip) {
    const Bytes bitmap = PictureBitmap(48, 0x7C);
    ASSERT_TRUE(WriteFile("in.bmp", bitmap));
    ASSERT_EQ(logow('S', 5, "in.bmp"), 0);
    // Rows are stored in reverse order: bitmap row 0 lands in record 47 and row 47 in record 0.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(engine.record(5, 38, 47 - i), PictureRecord(i, 0x7C)) << i;
    // The first row as the box received it: 48 digits behind the frame header.
    const std::string first = FramesSeen().front();
    const Bytes record47 = PictureRecord(0, 0x7C);
    // 24 bytes make 48 digits, plus the closing NUL. Each snprintf writes two digits and a NUL
    // that the next one overwrites.
    char digits[49] = {};
    for (int j = 0; j < 24; ++j) std::snprintf(digits + 2 * j, 3, "%02X", record47[j]);
    // The frame log spells STX as five characters, so the header takes 5 + 14 = 19 and the digits
    // start at offset 19.
    EXPECT_EQ(first.substr(0, 19), "<STX>BLS 0538004700");
    EXPECT_EQ(first.substr(19, 48), digits);

    // Without a name the picture goes to logor.bmp in the current directory, here the scratch
    // folder.
    ASSERT_EQ(logor('S', 5, nullptr), 0);
    EXPECT_EQ(ReadFile("logor.bmp"), bitmap);
}

// 256 rows, reversed as for the logo, so row 0 is record 255. The records checked are both ends
// and the neighbours of 100 and 200, where the hundreds change.
TEST_F(GatewaySession, FormatPictureRoundTripOnTheSecondLine) {
    const Bytes bitmap = PictureBitmap(256, 0x11);
    ASSERT_TRUE(WriteFile("in.bmp", bitmap));
    ASSERT_EQ(formw('T', 12, "in.bmp"), 0);
    // The hundreds of a row's record travel in the extra value.
    for (int record : {255, 200, 199, 142, 100, 99, 0})
        EXPECT_EQ(engine.record(12, 39, record), PictureRecord(255 - record, 0x11)) << record;
    ASSERT_EQ(formr('T', 12, "out.bmp"), 0);
    EXPECT_EQ(ReadFile("out.bmp"), bitmap);
}

TEST_F(GatewaySession, LabelRoundTrip) {
    const Bytes label = LabelFile(70, 2, 0x02);  // STX, ETX and NUL among its bytes
    ASSERT_TRUE(WriteFile("in.lbl", label));
    ASSERT_EQ(labelw('S', 5, 0, "in.lbl"), 0);
    // The first 32 bytes of the file make up record 0.
    EXPECT_EQ(engine.record(5, 47, 0), Bytes(label.begin(), label.begin() + 32));
    ASSERT_EQ(labelr('S', 5, 0, "out.lbl"), 0);
    EXPECT_EQ(ReadFile("out.lbl"), label);
}

// The refusal comes before any frame is sent and before out.lbl is created.
TEST_F(GatewaySession, LabelsOtherThanZeroCannotBeNamed) {
    ASSERT_TRUE(WriteFile("in.lbl", LabelFile(70)));
    EXPECT_EQ(labelw('S', 5, 3, "in.lbl"), VANDDLL_E_RANGE);
    EXPECT_EQ(labelr('S', 5, 3, "out.lbl"), VANDDLL_E_RANGE);
    EXPECT_TRUE(FramesSeen().empty());
    EXPECT_EQ(FilesHere(), std::set<std::string>{"in.lbl"});
}

// The fault is scheduled once and has to hold for both reads.
TEST_F(GatewaySession, AReadTheBoxRefusesLeavesNoFile) {
    box.scheduleFault(FaultKind::Nack, 0);
    EXPECT_EQ(logor('S', 5, "logo.bmp"), VANDDLL_E_REFUSED);
    EXPECT_EQ(labelr('S', 5, 0, "label.lbl"), VANDDLL_E_REFUSED);
    EXPECT_TRUE(FilesHere().empty());
}

// Through a box the cleared records are written from the template lines, so
// they read back as those lines.
TEST_F(GatewaySession, TemplatesClearTheirRecords) {
    Bytes apples(32, 0x41);
    for (unsigned selector : {0u, 1u, 2u, 3u}) ASSERT_TRUE(engine.putRecord(5, 1, 10, apples, selector));
    ASSERT_TRUE(engine.putRecord(5, 1, 11, apples));
    ASSERT_TRUE(engine.putRecord(5, 48, 31, Bytes(14, 0x41)));
    ASSERT_TRUE(engine.putRecord(12, 30, 0, Bytes(39, 0x41)));

    ASSERT_EQ(delplu('S', 5, 10, 10, 92), 0);
    ASSERT_EQ(plr('S', 5, 10, 10, buffer.data(), 0), 0);
    EXPECT_EQ(std::string(buffer.data()), "S 05 000010 0 0                          000000 00 00000000 0 0 0 0\r\n");
    // The range 10 to 10 must leave the neighbouring record alone.
    EXPECT_EQ(engine.record(5, 1, 11), apples);
    // Selector 0 was just read back as cleared, so equality shows selector 2 cleared too, while
    // selector 3 keeps its old bytes.
    EXPECT_EQ(engine.record(5, 1, 10, 2), engine.record(5, 1, 10, 0));
    EXPECT_EQ(engine.record(5, 1, 10, 3), apples);

    ASSERT_EQ(clrmerm('S', 5, 1), 0);
    ASSERT_EQ(mermr('S', 5, 0, 31, buffer.data()), 0);
    const std::string list = buffer.data();
    EXPECT_EQ(list.substr(0, 43), "S 05 00 0000 000000000000 00 000000 00 99\r\n");
    // A line is 41 characters plus CR LF, so record 31 starts at 31 * 43 = 1333. Taking the rest
    // of the text also proves that nothing follows it.
    EXPECT_EQ(list.substr(31 * 43), "S 05 31 0000 000000000000 00 000000 00 99\r\n");

    ASSERT_EQ(clrvnx('T', 12), 0);
    ASSERT_EQ(totvnxr('T', 12, 0, 0, buffer.data()), 0);
    // The buffer still held the longer list, so this match also needs the read to end its text
    // with a NUL.
    EXPECT_EQ(std::string(buffer.data()),
              "T 12 0000 0000000000 0000000000 0000 0 00 00000000 0000 000000 000000 000000 00 00 00 00 00 0000 "
              "000000 0 00 0000\r\n");
}

}  // namespace

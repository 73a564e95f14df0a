// SPDX-License-Identifier: MIT
// Gateway frames byte by byte.
#include <cstring>

#include "gateway/gateway_codec.h"
#include "gateway_fixture.h"
#include "records/record_layout.h"

namespace {

// A value is filled up with zeros on the left, and one too long loses its leading digits: 1234567
// in width 6 becomes 234567, with no error reported.
TEST(PadDecimal, WidthsAndCuts) {
    struct Row {
        int32_t value;
        int width;
        const char* expected;
    } const rows[] = {{7, 2, "07"}, {123, 2, "23"}, {0, 4, "0000"}, {999999, 6, "999999"}, {1234567, 6, "234567"}};
    for (const Row& r : rows) {
        char out[8] = {};
        // Seven bytes of 'x' are enough for the widest row, width 6, so that out[width] still
        // shows whether the function wrote past its digits.
        std::memset(out, 'x', sizeof out - 1);
        PadDecimal(out, r.value, r.width);
        EXPECT_EQ(std::string(out, static_cast<size_t>(r.width)), r.expected) << r.value;
        EXPECT_EQ(out[r.width], 'x');  // no terminator written
    }
}

TEST(VandChecksum, IsTheSumModulo100) {
    // The literal is split because E is a hexadecimal digit and would otherwise become part of the
    // \x02 escape.
    const char frame[] = "\x02" "E0000P";
    char digits[2];
    // The sum starts behind the STX: 'E' 69, four zeros 192 and 'P' 80 make 341, and 341 modulo
    // 100 gives the digits 41.
    VandChecksum(digits, reinterpret_cast<const uint8_t*>(frame), 1, 6);
    EXPECT_EQ(std::string(digits, 2), "41");
}

CommandContext Command(int cmd, int file, int scale, int mode = 'S') {
    CommandContext cx;
    cx.cCmd = cmd;
    cx.nFile = file;
    cx.nScale = scale;
    cx.cMode = mode;
    // File 1 goes by 22 in the frames, while other files keep their own number.
    std::snprintf(cx.szFile, sizeof cx.szFile, "%02d", file == 1 ? 22 : file);
    return cx;
}

// Turns a built frame into text of exactly n bytes. The buffer must hold n + 1, since the byte
// behind the frame is read too.
std::string Frame(const uint8_t* f, int n) {
    EXPECT_EQ(f[n], 0);  // a zero behind the ETX
    return std::string(reinterpret_cast<const char*>(f), static_cast<size_t>(n));
}

TEST(GatewayFrames, WorkedExamples) {
    uint8_t out[kOrderBufferSize];

    CommandContext read = Command('P', 1, 5);
    read.nFirst = 1;
    read.nLast = 5;
    read.nSelector = 3;
    // The fields after the scale 05 are file 22, first record 000001, last record 000005 and
    // selector 0003. The characters between STX and the check digits add up to 1143, hence 43.
    EXPECT_EQ(Frame(out, BuildVandRequest(read, out)), "\x02" "2S 0522000001000005000343\x03");
    CommandContext write = read;
    write.cCmd = 'Q';
    EXPECT_EQ(Frame(out, BuildVandRequest(write, out)).substr(0, 2), "\x02" "3");

    // A password for scale 12 names scale 0, in the frame and in the context.
    CommandContext pass = Command('J', 'O', 12);
    char password[] = "123456";
    pass.pBuffer = password;
    EXPECT_EQ(Frame(out, BuildVandSpecial(pass, out)), "\x02" "BOS 0012345665\x03");
    EXPECT_EQ(pass.nScale, 0);

    CommandContext block = Command('J', 'H', 7, 'T');
    block.nExtra = 255;
    // In mode T the scale moves to another pair of digits than in mode S, as the clear command
    // below shows. The extra value 255 is sent as 0, and the context is changed to match.
    EXPECT_EQ(Frame(out, BuildVandSpecial(block, out)), "\x02" "BHC1040000070" "97\x03");
    EXPECT_EQ(block.nExtra, 0);
    CommandContext clear = Command('J', 'J', 7);
    clear.nExtra = 2;
    EXPECT_EQ(Frame(out, BuildVandSpecial(clear, out)), "\x02" "BJC1040007002" "01\x03");

    CommandContext label = Command('W', 39, 5);
    label.nExtra = 3;
    label.nFirst = 4;
    const std::string k = Frame(out, BuildVandLabel(label, out, nullptr));
    EXPECT_EQ(k.size(), 18u);
    EXPECT_EQ(k.substr(0, 15), "\x02" "BKS 0539030400");
    // The extra value fills positions 9 and 10, between the file 39 and the first record 04.
    EXPECT_EQ(k[10], '3');

    // A write's text goes without its line end; one too long is refused.
    CommandContext logo = Command('X', 38, 5);
    const std::string text = "ABC\r\n";
    EXPECT_EQ(Frame(out, BuildVandLabel(logo, out, text.c_str())).substr(0, 18), "\x02" "BLS 0538000000ABC");
    const std::string longest(kMaxVandLabelText, 'x');
    EXPECT_EQ(BuildVandLabel(logo, out, longest.c_str()), kMaxVandLabelText + kVandLabelLength);
    EXPECT_EQ(BuildVandLabel(logo, out, (longest + "x").c_str()), 0);

    // The check digits cover the EOT alone: its value 4 gives 04, while CR and LF are left out of
    // the sum.
    EXPECT_EQ(Frame(out, BuildVandEndFrame(out)), "\x02\x04\r\n04\x03");
    const char* lines[] = {"E0000P41", "E0000Q42", "E0000R43", "E0000S44", "E0000a58"};
    const char letters[] = {'P', 'Q', 'R', 'S', 'a'};
    for (int i = 0; i < 5; ++i) {
        // Eleven bytes go out: the zero behind the ETX too.
        ASSERT_EQ(BuildVandLineFrame(out, letters[i]), kVandLineFrameLength);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 11), std::string("\x02") + lines[i] + "\x03" + '\0');
    }
}

// Text fields travel in the scale's code page; the rest of a line as it is.
TEST(GatewayFrames, TextFieldsChangeCodePage) {
    CommandContext cx = Command('Q', 1, 5);
    cx.pLayout = FindRecordLayout(1);
    const std::string line = "S 05 000010 1 1 CAF\xC9                     001250 05 00000199 2 1 1 1";
    uint8_t out[kOrderBufferSize];
    const int n = BuildVandRecordFrame(cx, out, line.data(), static_cast<int>(line.size()), "\r\n");
    const std::string frame = Frame(out, n);
    // The name begins at column 16 of the line, so its fourth letter is at 19 and, behind the STX,
    // at 20 in the frame. 0xC9 must arrive there as 0x90.
    EXPECT_EQ(frame.substr(1, 20), std::string("S 05 000010 1 1 CAF\x90"));
    EXPECT_EQ(frame.substr(21, line.size() - 20), line.substr(20));

    std::string back = frame.substr(1, line.size());
    // Converting the frame's text back in place must restore the line exactly, including the
    // fields that were never converted.
    VandFieldsToAnsi(cx, &back[0], static_cast<int>(back.size()));
    EXPECT_EQ(back, line);
}

}  // namespace

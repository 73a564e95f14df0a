// SPDX-License-Identifier: MIT
// Logos, format pictures and labels between files and the simulated scale,
// over a pty and over UDP: round trips, the files the write operations
// refuse, and the files a failed read leaves (none).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "session.h"
#include "support/files_here.h"
#include "support/picture_files.h"
#include "vandsim/seed.h"
#include "written_records.h"

namespace {

using testfiles::Bytes;
using testfiles::LabelFile;
using testfiles::PictureBitmap;
using testfiles::PictureRecord;
using testfiles::ReadFile;
using testfiles::WriteFile;
using vandsim::FaultKind;
using vandsim::FaultRule;

// Runs the logo, format picture and label operations against a simulated scale and looks at three
// places: the records the engine holds, the frames the server logged and the files left in the
// directory. Most tests take their cases from a table, open a link, prepare a file or seed the
// engine, make the call and compare. Refusals are checked by an empty frame log, failed reads by
// an unchanged directory. For the latter, RefuseFrom makes the engine answer with a fault from the
// given request, counted from 1, with no upper end, so it must be armed before the call under
// test.
void RefuseFrom(vandsim::Engine& engine, FaultKind kind, uint32_t request) {
    FaultRule rule;
    rule.kind = kind;
    rule.trigger = FaultRule::Trigger::Range;
    rule.first = request;
    rule.last = UINT32_MAX;
    engine.addFault(rule);
}

// kLogo and kLabel must stay above kBadFiles, which builds its damaged copies from them during
// static initialisation; objects in one source file are initialised in the order they are defined.
const Bytes kLogo = PictureBitmap(48, 0x33);
const Bytes kLabel = LabelFile(70);

class Pictures : public Session, public ::testing::WithParamInterface<const char*> {
protected:
    void Open() {
        // The parameter is a char pointer, so it is made a string to compare the text and not the
        // address. Any value but "pty" opens UDP.
        if (std::string(GetParam()) == "pty")
            OpenSerial();
        else
            OpenUdp();
    }
};

TEST_P(Pictures, LogoRoundTripWithTheDefaultName) {
    Open();
    const Bytes bitmap = PictureBitmap(48, 0x21);
    ASSERT_TRUE(WriteFile("in.bmp", bitmap));
    ASSERT_EQ(logow('S', 5, "in.bmp"), 0);
    // The bitmap's first row is the bottom one, record 47.
    const std::vector<WrittenRecord> sent = RequestsOf(server.frameLog());
    // ASSERT, because the loop indexes sent up to 47.
    ASSERT_EQ(sent.size(), 48u);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(sent[i].record, 47u - i) << i;
        EXPECT_EQ(sent[i].file, 38) << i;
        EXPECT_EQ(engine.record(5, 38, 47 - i), PictureRecord(i, 0x21)) << i;
    }

    // Without a path the read names the file itself, logor.bmp in the current directory.
    ASSERT_EQ(logor('S', 5, nullptr), 0);
    EXPECT_EQ(ReadFile("logor.bmp"), bitmap);
    EXPECT_EQ(FilesHere(), (std::set<std::string>{"in.bmp", "logor.bmp"}));
}

TEST_P(Pictures, FormatPictureRoundTrip) {
    Open();
    const Bytes bitmap = PictureBitmap(256, 0x5A);
    ASSERT_TRUE(WriteFile("in.bmp", bitmap));
    ASSERT_EQ(formw('S', 5, "in.bmp"), 0);
    // Rows are stored bottom first here too: the file's row 0 is record 255 and its row 255 is
    // record 0.
    EXPECT_EQ(engine.record(5, 39, 255), PictureRecord(0, 0x5A));
    EXPECT_EQ(engine.record(5, 39, 0), PictureRecord(255, 0x5A));
    ASSERT_EQ(formr('S', 5, "out.bmp"), 0);
    EXPECT_EQ(ReadFile("out.bmp"), bitmap);
    ASSERT_EQ(formr('S', 5, nullptr), 0);
    EXPECT_EQ(ReadFile("formr.bmp"), bitmap);
}

TEST_P(Pictures, LabelRoundTrip) {
    Open();
    const Bytes label = LabelFile(70);
    ASSERT_TRUE(WriteFile("in.lbl", label));
    ASSERT_EQ(labelw('S', 5, 3, "in.lbl"), 0);
    // Three records of label 3; the third holds the last 6 bytes, then 0xFF.
    const std::vector<WrittenRecord> sent = RequestsOf(server.frameLog());
    // 70 bytes in records of 32 make 32 + 32 + 6, hence three. ASSERT, because the loop indexes
    // them.
    ASSERT_EQ(sent.size(), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[k].file, 47);
        EXPECT_EQ(sent[k].record, k);
        EXPECT_EQ(sent[k].selector, 3);
    }
    Bytes third(label.begin() + 64, label.end());
    third.resize(32, 0xFF);
    EXPECT_EQ(sent[2].data, third);
    EXPECT_EQ(engine.record(5, 47, 0, 4), Bytes(32, 0));  // another label untouched

    ASSERT_EQ(labelr('S', 5, 3, "out.lbl"), 0);
    EXPECT_EQ(ReadFile("out.lbl"), label);
    // The log still holds the three frames of the write, so 6 means that the read asked for three
    // records, as many as the label's length needs, and not for more.
    EXPECT_EQ(server.frameLog().size(), 6u);  // records 0, 1 and 2 read
}

// Both limits at once: 1024 bytes is the longest label and 9 the highest label number taken. The
// label fills 1024 / 32 = 32 records, so write and read together log 64 frames.
TEST_P(Pictures, LongestLabelRoundTrip) {
    Open();
    const Bytes label = LabelFile(1024, 10, 0x7C);
    ASSERT_TRUE(WriteFile("in.lbl", label));
    ASSERT_EQ(labelw('T', 5, 9, "in.lbl"), 0);
    ASSERT_EQ(labelr('T', 5, 9, "out.lbl"), 0);
    EXPECT_EQ(ReadFile("out.lbl"), label);
    EXPECT_EQ(server.frameLog().size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Links, Pictures, ::testing::Values("pty", "udp"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ------------------------------------------------------------------ palettes

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// What decides is which entry is lighter, not whether the two are pure black and white: navy
// before yellow counts as black before white.
struct PaletteCase {
    const char* name;
    uint32_t first, second;  // palette entries 0 and 1, 0xRRGGBB
    bool zeroIsWhite;        // pixel value 0 is the lighter one
};

const PaletteCase kPalettes[] = {
    {"black_then_white", kBlack, kWhite, false},
    {"white_then_black", kWhite, kBlack, true},
    {"navy_then_yellow", 0x000080, 0xFFFF00, false},
    {"yellow_then_dark_red", 0xFFFF00, 0x800000, true},
};

// GoogleTest finds PrintTo through the parameter's type, so it stays in the same namespace.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class Palette : public Session, public ::testing::WithParamInterface<PaletteCase> {};

// A black pixel is a set bit on the scale, whichever value the file gives
// it; read back, the picture looks the same in the black-then-white form.
TEST_P(Palette, BlackPixelsReachTheScaleAsSetBits) {
    const PaletteCase& c = GetParam();
    OpenSerial();
    Bytes bitmap = PictureBitmap(48, 0x44);
    // The palette follows the 14-byte file header and the 40-byte info header, so entry 0 is at 54
    // and entry 1 at 58. An entry is stored as blue, green, red and a zero byte, which is 0xRRGGBB
    // in little-endian order.
    testfiles::PutLe(bitmap, 54, c.first, 4);
    testfiles::PutLe(bitmap, 58, c.second, 4);
    ASSERT_TRUE(WriteFile("in.bmp", bitmap));
    ASSERT_EQ(logow('S', 5, "in.bmp"), 0);

    // The first 62 bytes are the headers and the two palette entries, 54 + 8, in the
    // black-then-white form that logor writes. The loop appends the pixel rows.
    Bytes back = testfiles::Cut(PictureBitmap(48, 0x44), 62);
    for (int i = 0; i < 48; ++i) {
        // With white as value 0, a set bit in the file is already black and the row is stored as
        // it is. With black as value 0, the stored record is the inverted row.
        const Bytes stored = c.zeroIsWhite ? testfiles::PictureRow(i, 0x44) : PictureRecord(i, 0x44);
        EXPECT_EQ(engine.record(5, 38, 47 - i), stored) << i;
        // In the file read back black is value 0, so each stored byte is inverted, for instance
        // 0x0F to 0xF0. The cast is needed because ~ works on an int.
        for (uint8_t b : stored) back.push_back(static_cast<uint8_t>(~b));
    }
    ASSERT_EQ(logor('S', 5, "back.bmp"), 0);
    EXPECT_EQ(ReadFile("back.bmp"), back);
}

INSTANTIATE_TEST_SUITE_P(Files, Palette, ::testing::ValuesIn(kPalettes),
                         [](const ::testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ paths read into

mode_t KindAt(const char* path) {
    // lstat does not follow a link, so a link is reported as S_IFLNK whatever it leads to. The
    // result 0 means that nothing is there, as in TargetCase::kind.
    struct stat st;
    return lstat(path, &st) == 0 ? st.st_mode & S_IFMT : 0;
}

struct TargetCase {
    const char* name;
    const char* path;
    std::function<bool()> make;  // puts what stands there (or around it)
    mode_t kind;                 // what must still stand at the path; 0 nothing
};

// The last two rows expect kind 0: their path lies below a plain file or a missing folder, so
// nothing can stand there before or after the call.
const TargetCase kTargets[] = {
    {"a_fifo", "out", [] { return mkfifo("out", 0644) == 0; }, S_IFIFO},
    {"a_character_device", "out", [] { return mknod("out", S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR},
    {"a_directory", "out", [] { return mkdir("out", 0755) == 0; }, S_IFDIR},
    {"a_link_to_a_directory", "out", [] { return mkdir("dir", 0755) == 0 && symlink("dir", "out") == 0; },
     S_IFLNK},
    {"a_link_that_leads_nowhere", "out", [] { return symlink("nowhere", "out") == 0; }, S_IFLNK},
    {"a_folder_that_is_a_file", "file/out", [] { return WriteFile("file", Bytes(3, 'x')); }, 0},
    {"no_such_folder", "missing/out", [] { return true; }, 0},
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class Target : public Session, public ::testing::WithParamInterface<TargetCase> {};

// Found out before the first record is read: nothing reaches the scale, and
// what stands at the path stays there.
TEST_P(Target, ThatTakesNoFileIsRefusedBeforeAnythingIsSent) {
    const TargetCase& c = GetParam();
    OpenSerial();
    // Some of these need rights the user may lack, such as mknod for a device; the case is then
    // skipped and not failed.
    if (!c.make()) GTEST_SKIP() << "cannot make " << c.name << " here";
    // Listed after make, so the comparison at the end covers what make put there and would also
    // show a temporary file left behind.
    const std::set<std::string> there = FilesHere();
    EXPECT_EQ(logor('S', 5, c.path), VANDDLL_E_BITMAP);
    EXPECT_EQ(formr('T', 5, c.path), VANDDLL_E_BITMAP);
    // Labels have a code of their own for a file that cannot be created; both picture reads share
    // VANDDLL_E_BITMAP.
    EXPECT_EQ(labelr('S', 5, 3, c.path), VANDDLL_E_LABEL_CREATE);
    EXPECT_TRUE(server.frameLog().empty());
    EXPECT_EQ(KindAt(c.path), c.kind);
    EXPECT_EQ(FilesHere(), there);
}

INSTANTIATE_TEST_SUITE_P(Paths, Target, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& i) { return std::string(i.param.name); });

struct ReplacedCase {
    const char* name;
    mode_t mode;
    bool throughALink;  // the path is a link to the file
};

// None of the modes is 0644, which a new file gets under the common umask 022, so a read that did
// not carry the old mode over would show.
const ReplacedCase kReplaced[] = {
    {"mode_0640", 0640, false},
    {"mode_0600", 0600, false},
    {"mode_0666", 0666, false},
    {"link_to_mode_0640", 0640, true},
};

void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }

class Replaced : public Session, public ::testing::WithParamInterface<ReplacedCase> {};

// The new file takes the old one's place and its mode; a link stays a link
// and the file it leads to is the one replaced.
TEST_P(Replaced, FileKeepsItsModeAndALinkItsTarget) {
    const ReplacedCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(WriteFile("label.lbl", kLabel));
    // The engine gets the contents directly, without frames, so the reads below do not depend on
    // the write operations.
    ASSERT_TRUE(vandsim::loadLabelSeed(engine, 3, "label.lbl", error)) << error;
    ASSERT_TRUE(WriteFile("logo.bmp", kLogo));
    ASSERT_TRUE(vandsim::loadPictureSeed(engine, 38, "logo.bmp", error)) << error;
    OpenSerial();
    const struct {
        std::function<int(const char*)> call;
        Bytes expected;
    } kReads[] = {{[](const char* p) { return logor('S', 5, p); }, kLogo},
                  {[](const char* p) { return labelr('S', 5, 3, p); }, kLabel}};
    for (const auto& read : kReads) {
        ASSERT_TRUE(WriteFile("old", Bytes(3, 'o')));
        // chmod sets the exact mode; a mode given at creation would be narrowed by the umask.
        ASSERT_EQ(chmod("old", c.mode), 0);
        const char* path = "old";
        if (c.throughALink) {
            ASSERT_EQ(symlink("old", "link"), 0);
            path = "link";
        }
        ASSERT_EQ(read.call(path), 0);
        struct stat st;
        // Looks at the file itself, also when the read went through the link; the path is checked
        // with lstat further down.
        ASSERT_EQ(stat("old", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ReadFile("old"), read.expected);
        EXPECT_EQ(KindAt(path), c.throughALink ? S_IFLNK : S_IFREG);
        // Without a link path is "old" again, which the set holds once. A leftover temporary file
        // would make the sets differ.
        EXPECT_EQ(FilesHere(), (std::set<std::string>{"label.lbl", "logo.bmp", "old", path}));
        // The second read makes the link anew, and symlink fails if the name exists. Without a
        // link this call fails, which does no harm.
        unlink("link");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Replaced, ::testing::ValuesIn(kReplaced),
                         [](const ::testing::TestParamInfo<ReplacedCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ files refused

using testfiles::At;
using testfiles::Cut;
using testfiles::Grown;
using testfiles::Patched;

enum class Op { Logo, Format, Label };

struct BadFileCase {
    const char* name;
    Op op;
    // Keeps a missing file apart from an empty one: for a label the first gives
    // VANDDLL_E_NOT_OPEN, the second VANDDLL_E_LABEL_SHORT.
    bool given;  // whether a file is there at all
    Bytes bytes;
    int expected;
    // Files that are refused send nothing; the others send one frame per record.
    size_t frames;
};

// Picture patches hit BMP header fields: pixel offset at 10, width at 18, height at 22, bits per
// pixel at 28, compression at 30. A negative height means the top row comes first. Label bytes 0
// and 1 are the length, high byte first: 0x07 0xD0 is 2000, over 1024. The length 0x01FF is 511,
// inside the limits, and still gets the short code. The label grown by 30 bytes sends 3 records
// and not the 4 that 100 bytes would need, so its length field decides.
const BadFileCase kBadFiles[] = {
    {"logo_no_file", Op::Logo, false, {}, VANDDLL_E_BITMAP, 0},
    {"logo_empty", Op::Logo, true, {}, VANDDLL_E_BITMAP, 0},
    {"logo_signature_mb", Op::Logo, true, At(At(kLogo, 0, 'M'), 1, 'B'), VANDDLL_E_BITMAP, 0},
    {"logo_cut_in_its_headers", Op::Logo, true, Cut(kLogo, 40), VANDDLL_E_BITMAP, 0},
    {"logo_width_200", Op::Logo, true, Patched(kLogo, 18, 200, 4), VANDDLL_E_BITMAP, 0},
    {"logo_width_184", Op::Logo, true, Patched(kLogo, 18, 184, 4), VANDDLL_E_BITMAP, 0},
    {"logo_8_bits_per_pixel", Op::Logo, true, Patched(kLogo, 28, 8, 2), VANDDLL_E_BITMAP, 0},
    {"logo_compressed", Op::Logo, true, Patched(kLogo, 30, 1, 4), VANDDLL_E_BITMAP, 0},
    {"logo_47_rows", Op::Logo, true, PictureBitmap(47, 0x33), VANDDLL_E_BITMAP, 0},
    {"logo_49_rows", Op::Logo, true, PictureBitmap(49, 0x33), VANDDLL_E_BITMAP, 0},
    {"logo_top_row_first", Op::Logo, true, Patched(kLogo, 22, static_cast<uint32_t>(-48), 4), VANDDLL_E_BITMAP, 0},
    {"logo_pixel_offset_past_the_end", Op::Logo, true, Patched(kLogo, 10, 5000, 4), VANDDLL_E_BITMAP, 0},
    {"logo_pixel_offset_in_the_headers", Op::Logo, true, Patched(kLogo, 10, 20, 4), VANDDLL_E_BITMAP, 0},
    {"logo_pixel_offset_huge", Op::Logo, true, Patched(kLogo, 10, 0xFFFFFFF0u, 4), VANDDLL_E_BITMAP, 0},
    {"logo_last_row_cut", Op::Logo, true, Cut(kLogo, kLogo.size() - 10), VANDDLL_E_BITMAP, 0},
    {"logo_with_bytes_after_its_rows", Op::Logo, true, Grown(kLogo, 2), 0, 48},
    {"format_given_a_logo", Op::Format, true, kLogo, VANDDLL_E_BITMAP, 0},
    {"label_no_file", Op::Label, false, {}, VANDDLL_E_NOT_OPEN, 0},
    {"label_empty", Op::Label, true, {}, VANDDLL_E_LABEL_SHORT, 0},
    {"label_length_20", Op::Label, true, LabelFile(20), VANDDLL_E_LABEL_SHORT, 0},
    {"label_length_28", Op::Label, true, LabelFile(28), VANDDLL_E_LABEL_SHORT, 0},
    {"label_length_01ff", Op::Label, true, At(At(kLabel, 0, 0x01), 1, 0xFF), VANDDLL_E_LABEL_SHORT, 0},
    {"label_length_2000", Op::Label, true, At(At(kLabel, 0, 0x07), 1, 0xD0), VANDDLL_E_LABEL_LONG, 0},
    {"label_count_0", Op::Label, true, LabelFile(70, 0), VANDDLL_E_OTHER_REQUEST, 0},
    {"label_count_11", Op::Label, true, LabelFile(70, 11), VANDDLL_E_OTHER_REQUEST, 0},
    {"label_count_01ff", Op::Label, true, LabelFile(70, 0x01FF), VANDDLL_E_LABEL_FORMAT, 0},
    {"label_ends_at_20", Op::Label, true, Cut(kLabel, 20), VANDDLL_E_LABEL_FORMAT, 0},
    {"label_mark_25", Op::Label, true, At(kLabel, 25, 0xFF), VANDDLL_E_LABEL_FORMAT, 0},
    {"label_mark_27", Op::Label, true, At(kLabel, 27, 0xFF), VANDDLL_E_LABEL_FORMAT, 0},
    {"label_shorter_than_its_length", Op::Label, true, Cut(kLabel, 50), VANDDLL_E_LABEL_FORMAT, 0},
    {"label_longer_than_its_length", Op::Label, true, Grown(kLabel, 30), 0, 3},
    {"label_of_32_bytes", Op::Label, true, LabelFile(32), 0, 1},
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public Session, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, GetsItsCodeBeforeAnythingIsSent) {
    const BadFileCase& c = GetParam();
    OpenSerial();
    if (c.given) {
        ASSERT_TRUE(WriteFile("given", c.bytes));
    }
    // Stays -1 only if no operation ran, a value that no row expects.
    int result = -1;
    switch (c.op) {
        case Op::Logo: result = logow('S', 5, "given"); break;
        case Op::Format: result = formw('S', 5, "given"); break;
        case Op::Label: result = labelw('S', 5, 3, "given"); break;
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(server.frameLog().size(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFileCase>& i) { return std::string(i.param.name); });

TEST_F(Session, WhatTheWriteOperationsRefuseBeforeTheFile) {
    OpenSerial();
    ASSERT_TRUE(WriteFile("in.lbl", kLabel));
    // A write has no default file name, so a null or empty path is refused, while logor and formr
    // accept null.
    EXPECT_EQ(logow('S', 5, nullptr), VANDDLL_E_BITMAP);
    EXPECT_EQ(formw('S', 5, ""), VANDDLL_E_BITMAP);
    EXPECT_EQ(labelw('S', 5, 3, nullptr), VANDDLL_E_LABEL_PATH);
    EXPECT_EQ(labelr('S', 5, 3, nullptr), VANDDLL_E_LABEL_PATH);
    // Numbers 0 to 9 are taken. 256 and -1 also show that the number is checked before it is cut
    // to a byte, which would turn them into 0 and 255.
    EXPECT_EQ(labelw('S', 5, 256, "in.lbl"), VANDDLL_E_RANGE);
    EXPECT_EQ(labelw('S', 5, 10, "in.lbl"), VANDDLL_E_RANGE);
    EXPECT_EQ(labelr('S', 5, 255, "out.lbl"), VANDDLL_E_RANGE);
    EXPECT_EQ(labelr('S', 5, -1, "out.lbl"), VANDDLL_E_RANGE);
    EXPECT_EQ(logor('S', 5, "no-such-folder/logo.bmp"), VANDDLL_E_BITMAP);
    EXPECT_EQ(labelr('S', 5, 3, "no-such-folder/label.lbl"), VANDDLL_E_LABEL_CREATE);
    EXPECT_TRUE(server.frameLog().empty());
    // The input file alone remains: none of the refused reads created its output.
    EXPECT_EQ(FilesHere(), std::set<std::string>{"in.lbl"});
}

// ------------------------------------------------------------------ reads that fail

struct FailedReadCase {
    const char* name;
    std::function<int(const char*)> call;
    uint32_t failFrom;  // the simulator refuses this request and every later one
    int expected;
};

// Picture reads start at the last record, so request n of a logo is record 48 - n: request 28 is
// record 20 and request 48 is record 0. For a format picture it is 256 - n, so request 156 is
// record 100. Labels are read upwards, and request 3 is record 2.
const FailedReadCase kFailedReads[] = {
    {"logor_at_its_first_record", [](const char* p) { return logor('S', 5, p); }, 1, VANDDLL_E_NACK},
    {"logor_at_record_20", [](const char* p) { return logor('S', 5, p); }, 28, VANDDLL_E_NACK},
    {"logor_at_its_last_record", [](const char* p) { return logor('S', 5, p); }, 48, VANDDLL_E_NACK},
    {"formr_at_record_100", [](const char* p) { return formr('S', 5, p); }, 156, VANDDLL_E_NACK},
    {"labelr_at_record_0", [](const char* p) { return labelr('S', 5, 3, p); }, 1, VANDDLL_E_NACK},
    {"labelr_at_record_2", [](const char* p) { return labelr('S', 5, 3, p); }, 3, VANDDLL_E_NACK},
};

void PrintTo(const FailedReadCase& c, std::ostream* os) { *os << c.name; }

class FailedRead : public Session, public ::testing::WithParamInterface<FailedReadCase> {};

TEST_P(FailedRead, LeavesNoFileAndTheCallersFileAsItWas) {
    const FailedReadCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(WriteFile("label.lbl", kLabel));
    // labelr takes the length from record 0, so the engine needs a real label of three records for
    // the case that fails at the third request.
    ASSERT_TRUE(vandsim::loadLabelSeed(engine, 3, "label.lbl", error)) << error;
    OpenSerial();
    RefuseFrom(engine, FaultKind::Nack, c.failFrom);

    EXPECT_EQ(c.call("new.out"), c.expected);
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFile("old.out", old));
    // The engine goes on counting and the fault has no end, so this second call is refused from
    // its first request on, whatever failFrom is.
    EXPECT_EQ(c.call("old.out"), c.expected);
    EXPECT_EQ(ReadFile("old.out"), old);
    // new.out must not exist, not even in part, and no temporary file may be left.
    EXPECT_EQ(FilesHere(), (std::set<std::string>{"label.lbl", "old.out"}));
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedRead, ::testing::ValuesIn(kFailedReads),
                         [](const ::testing::TestParamInfo<FailedReadCase>& i) { return std::string(i.param.name); });

// The first two bytes of record 0 are the length, high byte first: 0x04 0x01 is 1025, one over the
// limit. Zero and too long share one code, 20 and 28 get the short code, and 29 is the smallest
// length accepted.
TEST_F(Session, LabelLengthsThatRecordZeroGives) {
    OpenUdp();
    const struct {
        uint8_t high, low;
        int expected;
    } kLengths[] = {{0, 0, VANDDLL_E_LABEL_LENGTH},  {0x07, 0xD0, VANDDLL_E_LABEL_LENGTH},
                    {0x04, 0x01, VANDDLL_E_LABEL_LENGTH}, {0, 20, VANDDLL_E_LABEL_SHORT},
                    {0, 28, VANDDLL_E_LABEL_SHORT},   {0, 29, 0}};
    for (const auto& l : kLengths) {
        Bytes record(32, 0x41);
        record[0] = l.high;
        record[1] = l.low;
        ASSERT_TRUE(engine.putRecord(5, 47, 0, record, 9));
        EXPECT_EQ(labelr('S', 5, 9, "out.lbl"), l.expected) << l.high * 256 + l.low;
        // The accepted length has to be the last row: the file it creates would make this check
        // fail for a refused length after it.
        EXPECT_EQ(testfiles::FileExists("out.lbl"), l.expected == 0) << l.high * 256 + l.low;
    }
    // The record has 32 bytes but the file gets 29, the length given, so the last three are
    // dropped.
    Bytes shortest(29, 0x41);
    shortest[0] = 0;
    shortest[1] = 29;
    EXPECT_EQ(ReadFile("out.lbl"), shortest);
}

}  // namespace

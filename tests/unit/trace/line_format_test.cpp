// SPDX-License-Identifier: MIT
// The text of a trace line and of a status message, and the filter.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "trace_fixture.h"

namespace tracetest {
namespace {

using LineFormat = TraceTest;

// The counter is raised before it is used, so 41 gives the first message number 0042. The
// 18-letter name is cut to ten characters and the shorter one padded to ten, which keeps the
// columns aligned.
TEST_F(LineFormat, StatusMessagesReadAsInTheLog) {
    SetFlags(1, 1, 1, 1);
    messageCounter = 41;
    const uint8_t frame[] = {0x7C, 0x01, 0x30, 0x7D};
    char rendered[64];
    RenderBytes(frame, rendered, 4, sizeof rendered);
    TraceLine(TraceLevel::Io, TraceKind::DataSend, "EscribirCarsPuerto", rendered);
    FakeTime() = plat::LocalTime{9, 5, 3, 10};
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "PLR S 5 10 12 0");

    std::vector<std::string> expected = {
        "0042:09:05:03,007|DS|1|EscribirCa|     [STXL] 01 30 [ETXL] \r\n",
        "0043:09:05:03,010| I|6|ExeCmd    |PLR S 5 10 12 0\r\n",
    };
    EXPECT_EQ(Seen(), expected);
}

// Kinds 3 and 7 need only the main flag. The info flag adds 1 and 2, the data flag 5 and 6, the
// errors flag 4. With the main flag off the others count for nothing, and kinds -1, 0 and 8 are
// refused even with all flags on.
TEST_F(LineFormat, FilterFollowsTheFlagsAndTheKind) {
    struct Row {
        int on, info, data, errors;
        std::vector<int> passing;  // kinds -1 to 8 not listed make no line
    };
    const Row rows[] = {
        {0, 1, 1, 1, {}},
        {1, 0, 0, 0, {3, 7}},
        {1, 1, 0, 0, {1, 2, 3, 7}},
        {1, 0, 1, 0, {3, 5, 6, 7}},
        {1, 0, 0, 1, {3, 4, 7}},
        {1, 1, 1, 1, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Row& row : rows) {
        SetFlags(row.on, row.info, row.data, row.errors);
        for (int kind = -1; kind <= 8; ++kind) {
            bool wanted = std::find(row.passing.begin(), row.passing.end(), kind) != row.passing.end();
            char out[128];
            EXPECT_EQ(FormatTraceLine(out, sizeof out, 2, kind, "f", "t") > 0, wanted)
                << "flags " << row.on << row.info << row.data << row.errors << " kind " << kind;
        }
    }
}

TEST_F(LineFormat, FilteredLineLeavesNoTrace) {
    SetFlags(0, 1, 1, 1);
    messageCounter = 500;
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "off");
    TraceError(TraceLevel::Io, TraceKind::Error, "IO", "off", ENOENT);
    TraceCommErrors(0x0008);
    // Now the main flag is on, so the next two lines are refused for other reasons: the first
    // because data is off, the second because its kind is out of range.
    SetFlags(1, 0, 0, 0);
    TraceLine(TraceLevel::Io, TraceKind::DataSend, "wridir", "data while data is off");
    TraceLine(TraceLevel::Io, static_cast<TraceKind>(9), "wridir", "no such kind");
    EXPECT_TRUE(Seen().empty());
    // A filtered line must not use up a number, otherwise the log would show a gap that looks like
    // a lost line.
    EXPECT_EQ(messageCounter, 500);
    EXPECT_EQ(g_Monitor.QueuedMessages(), 0u);
}

// The text is indented by 6 minus the level: five blanks at level 1, none from level 6 up, and six
// for any level below 0. The level itself is printed unchanged, as -3 shows. A null name is
// treated like an empty one. These lines have no number in front, as the formatter alone does not
// add it.
TEST_F(LineFormat, MarkerLevelNameAndIndentation) {
    SetFlags(1, 1, 1, 1);
    struct Row {
        int level, kind;
        const char* name;
        const char* line;
    };
    const Row rows[] = {
        {1, 4, "IO", "09:05:03,007| E|1|IO        |     x\r\n"},
        {0, 3, "EscribirCa", "09:05:03,007| I|0|EscribirCa|      x\r\n"},
        {2, 1, "Conexi\xF3n Socket", "09:05:03,007|IR|2|Conexi\xF3n S|    x\r\n"},
        {5, 2, "wridir", "09:05:03,007|IS|5|wridir    | x\r\n"},
        {6, 5, "", "09:05:03,007|DR|6|          |x\r\n"},
        {7, 6, nullptr, "09:05:03,007|DS|7|          |x\r\n"},
        {4, 7, "ExeCmd", "09:05:03,007| D|4|ExeCmd    |  x\r\n"},
        // Below the lowest level the indentation stops growing.
        {-3, 3, "f", "09:05:03,007| I|-3|f         |      x\r\n"},
    };
    for (const Row& row : rows) {
        char out[128];
        size_t n = FormatTraceLine(out, sizeof out, row.level, row.kind, row.name, "x");
        EXPECT_EQ(std::string(out, n), row.line);
    }
}

// Four digits are a minimum and not a fixed width: after 9999 the field grows to 10000 without
// wrapping or losing a digit, so code that reads the log has to look for the colon.
TEST_F(LineFormat, NumberHasAtLeastFourDigits) {
    SetFlags(1, 0, 0, 0);
    const struct {
        int32_t before;
        const char* prefix;
    } rows[] = {{0, "0001:"}, {8, "0009:"}, {9998, "9999:"}, {9999, "10000:"}, {123455, "123456:"}};
    for (const auto& row : rows) {
        messageCounter = row.before;
        TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "n");
        ASSERT_FALSE(Seen().empty());
        EXPECT_EQ(Seen().back(), std::string(row.prefix) + "09:05:03,007| I|6|ExeCmd    |n\r\n");
    }
}

TEST_F(LineFormat, LongTextIsQueuedWhole) {
    SetFlags(1, 0, 0, 0);
    messageCounter = 0;
    std::string text(7000, 'a');
    // A different last character shows that the end of the text arrived; with equal letters only
    // the length could tell.
    text[6999] = 'z';
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", text.c_str());
    ASSERT_EQ(Seen().size(), 1u);
    const std::string line = Seen()[0];
    // The terms are number with colon, time, marker with its bars, level with bar, name, bar, text
    // and line end: 7036 bytes here. Level 6 adds no indentation.
    EXPECT_EQ(line.size(), 5 + 12 + 4 + 2 + 10 + 1 + text.size() + 2);
    EXPECT_EQ(line.substr(line.size() - 3), "z\r\n");
}

TEST_F(LineFormat, FormatStaysWithinItsBuffer) {
    SetFlags(1, 0, 0, 0);
    std::string text(300, 'q');
    for (size_t cap : {1u, 2u, 3u, 10u, 40u, 64u}) {
        // Eight guard bytes follow the stated capacity, so a write past it shows up as a changed
        // '#' instead of damaging other memory.
        std::vector<char> out(cap + 8, '#');
        size_t n = FormatTraceLine(out.data(), cap, 0, 3, "ExeCmd", text.c_str());
        ASSERT_LT(n, cap);
        EXPECT_EQ(out[n], '\0');
        for (size_t i = cap; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "cap " << cap;
        // A line end and the terminating null need three bytes. At capacity 3 the result is just
        // the line end, with n equal to 2; below that it cannot fit, and n - 2 could point before
        // the buffer.
        if (cap >= 3) {
            EXPECT_EQ(std::string(out.data() + n - 2, 2), "\r\n") << "cap " << cap;
        }
    }
}

TEST_F(LineFormat, SystemErrorTextFollowsTheText) {
    SetFlags(1, 1, 1, 1);
    char reason[256];
    plat::errorText(ENOENT, reason, sizeof reason);
    // With an empty reason the searches below would no longer prove that the system's text was
    // added.
    ASSERT_GT(strlen(reason), 0u);

    TraceError(TraceLevel::Io, TraceKind::Error, "EscribirCarsPuerto", "WriteFile Fails", ENOENT);
    // TraceLastError gets no code as an argument, so the error is set directly before the call,
    // where nothing else can replace it.
    plat::setLastError(ENOENT);
    TraceLastError(TraceLevel::Exchange, TraceKind::Error, "wridir", "ReadFile Fails");

    std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 2u);
    // The reason is joined by a full stop and a blank, and the line end follows at once, so the
    // system's text must arrive without a line break of its own.
    EXPECT_NE(seen[0].find("| E|1|EscribirCa|     WriteFile Fails. " + std::string(reason) + "\r\n"),
              std::string::npos);
    EXPECT_NE(seen[1].find("| E|2|wridir    |    ReadFile Fails. " + std::string(reason) + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tracetest

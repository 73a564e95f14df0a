// SPDX-License-Identifier: MIT
// ExeCmd's checks and routing, the plr loops and the settings operations.
#include <cstdlib>

#include "vanddll.h"
#include "interface_fixture.h"
#include "vanddll.h"

namespace {

// Every command export, called with plausible arguments.
struct ExportCall {
    // Printed when an expectation fails, since the loop shares one assertion between the entries.
    const char* name;
    int (*call)(char* buffer);
};

// The lambdas capture nothing, so they convert to plain function pointers and adapt differing
// signatures to one buffer argument. plr is listed twice because its last argument picks another
// path: 0 is an ordinary read, while 92 selects the sub-record loop.
const ExportCall kCommandExports[] = {
    {"cfg", [](char* b) { return cfg('S', 1, 4, b); }},
    {"car", [](char* b) { return car('S', 1, 1, 2, b); }},
    {"caw", [](char* b) { return caw('S', 1, 1, 2, b); }},
    {"famr", [](char* b) { return famr('S', 1, 1, 2, b); }},
    {"pldr", [](char* b) { return pldr('S', 1, 1, 2, b); }},
    {"acvnr", [](char* b) { return acvnr('S', 1, 1, 2, b); }},
    {"relr", [](char* b) { return relr('S', 1, b); }},
    {"relw", [](char* b) { return relw('S', 1, b); }},
    {"plr", [](char* b) { return plr('S', 1, 1, 2, b, 0); }},
    {"plr sub-records", [](char* b) { return plr('S', 1, 1, 2, b, 92); }},
    {"plw", [](char* b) { return plw('S', 1, 1, 2, b); }},
    {"totvnxr", [](char* b) { return totvnxr('S', 1, 1, 2, b); }},
    {"lotr", [](char* b) { return lotr('S', 1, 1, 2, b); }},
    {"clrmerm", [](char*) { return clrmerm('S', 1, 0); }},
    {"clrcmd", [](char*) { return clrcmd('S', 1, 0); }},
    {"cfgmr", [](char* b) { return cfgmr('S', 1, 0, b); }},
    {"cfgmw", [](char* b) { return cfgmw('S', 1, 0, b); }},
    {"ivar", [](char* b) { return ivar('S', 1, 1, 2, b); }},
    {"clrvnx", [](char*) { return clrvnx('S', 1); }},
    {"bobr", [](char* b) { return bobr('S', 1, 1, 2, b, 1); }},
    {"bobw", [](char* b) { return bobw('S', 1, 1, 2, b, 1); }},
    {"bloq", [](char*) { return bloq('S', 1); }},
    {"clrgt", [](char*) { return clrgt('S', 1, 2); }},
    {"delplu", [](char*) { return delplu('S', 1, 1, 2, 0); }},
    {"epromr", [](char* b) { return epromr(b); }},
    {"epromw", [](char* b) { return epromw(b); }},
    {"logor", [](char*) { return logor('S', 1, "logor.bmp"); }},
    {"logow", [](char*) { return logow('S', 1, "logor.bmp"); }},
    {"formr", [](char*) { return formr('S', 1, "formr.bmp"); }},
    {"pass", [](char* b) { return pass('S', 1, b); }},
    {"labelw", [](char*) { return labelw('S', 1, 1, "label.dat"); }},
    {"label_er", [](char*) { return label_er('S', 1, 1); }},
    {"labelr", [](char*) { return labelr('S', 1, 1, "label.dat"); }},
    {"versiobal", [](char* b) { return versiobal('S', 1, b); }},
    {"FDebug", [](char* b) { return FDebug('S', 1, 7, 9, b); }},
    {"Displayr", [](char* b) { return Displayr('S', 1, b); }},
    {"ltest", [](char* b) { return ltest(b); }},
    {"analin", [](char* b) { return analin(b, b + 1024, b + 2048); }},
};

// OpenFakePort is deliberately not called, so portOpen stays 0. The exports must then give up with
// 1 before reaching ExeCmd, which is why both the request list and the ExeCmd trace have to be
// empty.
TEST_F(InterfaceTest, EveryCommandWithoutALinkReturnsOneAndSendsNothing) {
    for (const ExportCall& e : kCommandExports) {
        // A fresh buffer per call keeps one command's output from feeding the next. Its 4096 bytes
        // also have to cover analin, which gets pointers at offsets 1024 and 2048.
        std::vector<char> buffer(4096, '\0');
        std::snprintf(buffer.data(), buffer.size(), "123456");
        EXPECT_EQ(e.call(buffer.data()), 1) << e.name;
    }
    EXPECT_TRUE(scale.requests.empty());
    EXPECT_TRUE(TextsOf("ExeCmd").empty());
}

// Transfer is given 9 as first and 2 as last; it must swap them and send one request per record, 2
// to 9, which makes 8. Mode 'x' falls back to 'S', and lower-case 't' becomes 'T'.
TEST_F(InterfaceTest, RangeIsTakenInEitherOrderAndModeIsNormalised) {
    OpenFakePort();
    std::vector<char> buffer(8192, '\0');
    ASSERT_EQ(app().Transfer(2, 'P', 33, 2, 'x', 4, 9, 2, buffer.data()), 0);
    EXPECT_EQ(app().nFirst, 2);
    EXPECT_EQ(app().nLast, 9);
    EXPECT_EQ(app().cMode, 'S');
    // ASSERT rather than EXPECT, because the next line indexes the vector and must not run when it
    // is empty.
    ASSERT_EQ(scale.requests.size(), 8u);
    EXPECT_EQ(scale.requests[0].bytes[0], 0x84);  // scale 4 addressed in mode S
    EXPECT_EQ(TextsOf("ExeCmd"), std::vector<std::string>{"Exit ExeCmd with code 0"});

    // Requests accumulate in the fake scale, so the list is emptied before the second count.
    scale.requests.clear();
    ASSERT_EQ(app().Transfer(2, 'P', 33, 2, 't', 4, 3, 3, buffer.data()), 0);
    EXPECT_EQ(app().cMode, 'T');
    ASSERT_EQ(scale.requests.size(), 1u);
    // Mode T leaves the top bit clear: scale 4 goes out as 0x04, against 0x84 (0x80 + 4) in mode
    // S.
    EXPECT_EQ(scale.requests[0].bytes[0], 0x04);
}

// Types 1, 2 and 7 must go through ExeCmdDirect and type 0 through ExeCmdVand. The trace shows
// which of the two ran, as each writes under its own name.
TEST_F(InterfaceTest, DeviceTypeChoosesTheDispatcher) {
    std::vector<char> buffer(4096, '\0');
    for (int deviceType : {1, 2, 7}) {
        LinkSettings.deviceType = deviceType;
        // Must follow the assignment of deviceType, because OpenFakePort calls ChooseCommands,
        // which picks the dispatcher from the type in force at that moment.
        OpenFakePort();
        // Drops the texts of earlier passes, so that the count of one below belongs to this device
        // type alone.
        ClearTrace();
        EXPECT_EQ(app().Transfer(2, 'P', 33, 2, 'S', 4, 1, 1, buffer.data()), 0) << deviceType;
        EXPECT_EQ(TextsOf("ExeCmdDirect").size(), 1u) << deviceType;
    }

    LinkSettings.deviceType = 0;
    OpenFakePort();
    ClearTrace();
    // The Direct scale does not speak the gateway's frames: the read times out.
    EXPECT_EQ(app().Transfer(2, 'P', 33, 2, 'S', 4, 1, 1, buffer.data()), VANDDLL_E_TIMEOUT);
    EXPECT_EQ(TextsOf("ExeCmdVand"), (std::vector<std::string>{"FAMR S 4 1 1"}));
    EXPECT_TRUE(TextsOf("ExeCmdDirect").empty());

    // A gateway device cannot be reached over the socket: refused before anything is traced.
    app().portOpen = 0;
    // With the serial port marked closed and the socket in use, ChooseCommands has to run again
    // for the change to take effect. deviceType is still 0 here, and TearDown resets both flags.
    app().ethernetInUse = 1;
    app().ChooseCommands();
    ClearTrace();
    EXPECT_EQ(app().Transfer(2, 'P', 33, 2, 'S', 4, 1, 1, buffer.data()), VANDDLL_E_GATEWAY_ON_SOCKET);
    EXPECT_TRUE(TextsOf("ExeCmd").empty());
    EXPECT_TRUE(TextsOf("ExeCmdVand").empty());
}

// The same trailing argument, 5, is passed to two commands. For 47 'X' it must end up in nSelector
// with nExtra left at 0; for 2 'P' nSelector must be 0, which also shows that the 5 from the first
// call does not linger.
TEST_F(InterfaceTest, LabelCommandsCarryTheirExtraValueAsSelector) {
    OpenFakePort();
    uint8_t record[32] = {};
    ASSERT_EQ(app().Transfer(47, 'X', 32, 38, 'S', 4, 0, 0, reinterpret_cast<char*>(record), 5), 0);
    EXPECT_EQ(app().nExtra, 0);
    EXPECT_EQ(app().nSelector, 5);
    std::vector<char> buffer(4096, '\0');
    ASSERT_EQ(app().Transfer(2, 'P', 33, 2, 'S', 4, 0, 0, buffer.data(), 5), 0);
    EXPECT_EQ(app().nSelector, 0);
}

// Selector 91 makes plr walk the records and, within each, sub-records 0 and 1: records 10 to 12
// give 3 x 2 = 6 requests. An ordinary selector such as 5 is passed through unchanged, one request
// per record.
TEST_F(InterfaceTest, PluSubRecordLoops) {
    OpenFakePort();
    std::vector<char> buffer(64 * 1024, '\0');

    ASSERT_EQ(app().plr('S', 5, 10, 12, buffer.data(), 91), 0);
    ASSERT_EQ(scale.requests.size(), 6u);
    const int expected[6][2] = {{10, 0}, {10, 1}, {11, 0}, {11, 1}, {12, 0}, {12, 1}};
    for (int i = 0; i < 6; ++i) {
        // Byte 4 of the unescaped request holds the record and byte 6 the selector, the same
        // positions FakeScale copies into its reply.
        EXPECT_EQ(scale.requests[i].bytes[4], expected[i][0]) << i;
        EXPECT_EQ(scale.requests[i].bytes[6], expected[i][1]) << i;
    }
    // Six lines, one after the other.
    size_t lines = 0;
    // The scan stops at the first NUL, so it reaches six only if the lines form one continuous
    // string; a terminator left between two of them would cut the count short.
    for (const char* p = buffer.data(); *p; ++p) lines += *p == '\n';
    EXPECT_EQ(lines, 6u);

    scale.requests.clear();
    // Unlike Transfer, the sub-record loop does not swap a reversed range: 12 to 10 is an empty
    // loop that succeeds without sending.
    EXPECT_EQ(app().plr('S', 5, 12, 10, buffer.data(), 91), 0);
    EXPECT_TRUE(scale.requests.empty());

    ClearTrace();
    EXPECT_EQ(app().plr('S', 5, 10, 12, buffer.data(), 5), 0);
    ASSERT_EQ(scale.requests.size(), 3u);
    for (const SentRequest& r : scale.requests) EXPECT_EQ(r.bytes[6], 5);
    // One ExeCmd text for three records shows that the whole range went through a single call, not
    // one call per record.
    EXPECT_EQ(TextsOf("ExeCmd").size(), 1u);
}

// The port is open here, so the refusal comes from the missing buffer and not from a missing link.
// The empty request list shows that the check precedes any sending.
TEST_F(InterfaceTest, ReadWithoutBufferIsRefused) {
    OpenFakePort();
    EXPECT_EQ(app().Transfer(2, 'P', 33, 2, 'S', 4, 1, 1, nullptr), VANDDLL_E_NULL_ARGUMENT);
    EXPECT_EQ(app().pass('S', 4, nullptr), VANDDLL_E_NULL_ARGUMENT);
    EXPECT_TRUE(scale.requests.empty());
    // A write without text sends nothing and succeeds.
    EXPECT_EQ(app().Transfer(2, 'Q', 33, 2, 'S', 4, 1, 1, nullptr), 0);
}

// The two setters treat negatives differently. settimeouts ignores any of the negatives tried
// here, -1 and -5, but stores 0; setparams skips only -1 and stores -5 as given. Their success
// codes differ too: 1 for settimeouts, 0 for setparams.
TEST_F(InterfaceTest, SettingsRules) {
    EXPECT_EQ(settimeouts(-1, -1, -1), 1);
    EXPECT_EQ(TextsOf("settimeouts"), std::vector<std::string>{"Timeout: 6000 Rein: 3 NumM: 12"});
    EXPECT_EQ(settimeouts(-5, 2, 0), 1);
    EXPECT_EQ(LinkSettings.timeoutMs, 6000);
    EXPECT_EQ(LinkSettings.retries, 2);
    EXPECT_EQ(LinkSettings.numM, 0);

    const int keep[4] = {-1, -1, -1, -1};
    EXPECT_EQ(setparams(keep), 0);
    EXPECT_EQ(LinkSettings.timeoutMs, 6000);
    EXPECT_EQ(LinkSettings.param4, 1);
    const int change[4] = {-5, 7, -1, 9};
    EXPECT_EQ(setparams(change), 0);
    EXPECT_EQ(LinkSettings.timeoutMs, -5);
    EXPECT_EQ(LinkSettings.retries, 7);
    EXPECT_EQ(LinkSettings.param4, 9);
    EXPECT_EQ(setparams(nullptr), VANDDLL_E_NULL_ARGUMENT);
}

TEST_F(InterfaceTest, OpenportKeepsItsSettingsWhenThePortCannotBeOpened) {
    // Port index 8 corresponds to COM9, as indexes count from zero. Pointing its variable at a
    // path that does not exist makes the open fail predictably.
    setenv("VANDDLL_COM9", "/nonexistent/vanddll-port", 1);
    EXPECT_EQ(openport(8, 6, 1, 3, 2, 77, 2), 1);
    EXPECT_EQ(LinkSettings.portIndex, 8u);
    EXPECT_EQ(LinkSettings.baudIndex, 6u);
    EXPECT_EQ(LinkSettings.parityIndex, 1u);
    EXPECT_EQ(LinkSettings.dataBitsIndex, 3u);
    EXPECT_EQ(LinkSettings.stopBitsIndex, 2u);
    EXPECT_EQ(LinkSettings.portOption, 77u);
    EXPECT_EQ(LinkSettings.deviceType, 2);
    EXPECT_EQ(app().portOpen, 0);
    EXPECT_EQ(iniport(8), 1);  // opens with what openport stored
    // The variable belongs to the whole process and would leak into later tests. The checks above
    // are EXPECTs, which carry on after a failure, so this line is still reached.
    unsetenv("VANDDLL_COM9");
}

}  // namespace

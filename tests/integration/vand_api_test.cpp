// SPDX-License-Identifier: MIT
// libvand as a caller links it, against simulated scales over UDP, a pty and
// a gateway box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_files.h"
#include "support/scratch_dir.h"
#include "survey_setup.h"
#include "vand.h"
#include "vandsim/engine.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"
#include "gateway_spoils.h"

namespace {

std::string PluLine(int scale, int record, int price) {
    char line[128];
    std::snprintf(line, sizeof line, "S %02d %06d 1 1 %-24s %06d 05 00000199 2 1 1 1\r\n", scale, record,
                  ("ITEM" + std::to_string(record)).c_str(), price);
    return line;
}

std::string PluLines(int scale, int first, int last, int price) {
    std::string text;
    for (int r = first; r <= last; ++r) text += PluLine(scale, r, price + r);
    return text;
}

// Whether the scale holds PLU record r: a record never written reads as zeros.
bool Stored(const vandsim::Engine& engine, unsigned scale, unsigned r) {
    for (uint8_t b : engine.record(scale, 1, r)) {
        if (b != 0) return true;
    }
    return false;
}

struct Handle {
    vand_t* h = nullptr;
    ~Handle() { vand_close(h); }
};

void Collect(void* user, const vand_line_report* r, const char*, size_t) {
    static_cast<std::vector<vand_line_report>*>(user)->push_back(*r);
}

// Writes text and reads the range back through the sized read, both ways
// of asking for the size.
void RoundTrip(vand_t* h, int scale) {
    const std::string text = PluLines(scale, 1, 6, 100);
    vand_write_summary sum{};
    ASSERT_EQ(vand_write(h, "plw", 'S', scale, 1, 6, 0, text.c_str(), &sum, nullptr, nullptr), VAND_OK);
    EXPECT_EQ(sum.lines, 6u);
    EXPECT_EQ(sum.sent, 6u);

    size_t needed = 0;
    char small[16];
    EXPECT_EQ(vand_read(h, "plr", 'S', scale, 1, 6, 0, small, sizeof small, &needed), VAND_E_BUFFER);
    ASSERT_EQ(needed, text.size() + 1);
    std::vector<char> buf(needed);
    ASSERT_EQ(vand_read(h, "plr", 'S', scale, 1, 6, 0, buf.data(), buf.size(), &needed), VAND_OK);
    EXPECT_EQ(std::string(buf.data()), text);

    std::vector<std::string> lines;
    auto take = [](void* user, size_t, const char* line, size_t length) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(line, length);
        return 0;
    };
    ASSERT_EQ(vand_read_records(h, "plr", 'S', scale, 1, 6, 0, take, &lines), VAND_OK);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2] + "\r\n", PluLine(scale, 3, 103));
}

TEST(VandApi, ArgumentErrorsAreRefusedBeforeAnythingIsSent) {
    char buf[8];
    size_t needed = 0;
    struct Case {
        const char* what;
        int code;
        int expected;
    } cases[] = {
        {"read on a null handle", vand_read(nullptr, "plr", 'S', 1, 1, 1, 0, buf, sizeof buf, &needed),
         VAND_E_ARGUMENT},
        {"write on a null handle", vand_write(nullptr, "plw", 'S', 1, 1, 1, 0, "", nullptr, nullptr, nullptr),
         VAND_E_ARGUMENT},
        {"timeouts on a null handle", vand_set_timeouts(nullptr, 1000, 1), VAND_E_ARGUMENT},
        {"survey on a null handle", vand_survey_line(nullptr, 0, nullptr), VAND_E_ARGUMENT},
        {"password on a null handle", vand_send_password(nullptr, 'S', 1, "123456"), VAND_E_ARGUMENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;

    struct Open {
        const char* what;
        vand_t* (*open)(vand_error*);
        int code;
    } opens[] = {
        {"bad host", [](vand_error* e) { return vand_open_udp("no-such-host.invalid", 5001, e); }, VAND_E_HOST},
        {"null host", [](vand_error* e) { return vand_open_udp(nullptr, 5001, e); }, VAND_E_ARGUMENT},
        {"port 0", [](vand_error* e) { return vand_open_udp("127.0.0.1", 0, e); }, VAND_E_RANGE},
        {"unknown baud", [](vand_error* e) { return vand_open_serial("/dev/null", 12345, "8N1", e); }, VAND_E_BAUD},
        {"bad framing", [](vand_error* e) { return vand_open_serial("/dev/null", 9600, "9X3", e); }, VAND_E_FRAMING},
        {"no device", [](vand_error* e) { return vand_open_serial("/nonexistent/tty", 9600, nullptr, e); },
         VAND_E_DEVICE},
        {"not a serial device", [](vand_error* e) { return vand_open_gateway("/dev/null", 9600, "8N1", e); },
         VAND_E_DEVICE},
    };
    for (const Open& o : opens) {
        vand_error err{};
        EXPECT_EQ(o.open(&err), nullptr) << o.what;
        EXPECT_EQ(err.code, o.code) << o.what << ": " << err.message;
        EXPECT_NE(err.message[0], '\0') << o.what;
    }
    vand_error err{};
    EXPECT_EQ(vand_open_serial("/nonexistent/tty", 9600, nullptr, &err), nullptr);
    EXPECT_EQ(err.os_error, ENOENT);
    EXPECT_NE(std::string(err.message).find("/nonexistent/tty"), std::string::npos);

    EXPECT_STREQ(vand_strerror(VAND_E_BUFFER), "the buffer is too small for the text");
    EXPECT_STREQ(vand_strerror(VAND_E_TIMEOUT), vand_strerror(3));
    EXPECT_STREQ(vand_version(), "1.0.0");
}

class UdpScale : public ::testing::Test {
protected:
    void SetUp() override {
        vand_error err{};
        handle.h = vand_open_udp("localhost", server.startUdp("127.0.0.1", 0), &err);
        ASSERT_NE(handle.h, nullptr) << err.message;
        ASSERT_EQ(vand_set_timeouts(handle.h, 1000, 1), VAND_OK);
    }
    vandsim::Engine engine{{5}};
    vandsim::SimServer server{engine};
    Handle handle;
};

TEST_F(UdpScale, RoundTripByHostName) { RoundTrip(handle.h, 5); }

TEST_F(UdpScale, OperationsAreFoundByNameAndKind) {
    char buf[64];
    EXPECT_EQ(vand_read(handle.h, "nosuch", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_E_OPERATION);
    EXPECT_EQ(vand_read(handle.h, "plw", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_E_OPERATION);
    EXPECT_EQ(vand_write(handle.h, "plr", 'S', 5, 1, 1, 0, "", nullptr, nullptr, nullptr), VAND_E_OPERATION);
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, nullptr, 10, nullptr), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_set_timeouts(handle.h, 50, 1), VAND_E_ARGUMENT);
}

TEST_F(UdpScale, EachLineOfAWriteIsReported) {
    const std::string tooLong = "S 05 000004 " + std::string(130, 'x') + "\r\n";
    const std::string text = PluLine(5, 1, 11) + PluLine(6, 2, 12) + PluLine(5, 3, 13) + tooLong + PluLine(5, 5, 15);
    std::vector<vand_line_report> reports;
    vand_write_summary sum{};
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 1, 5, 0, text.c_str(), &sum, &Collect, &reports),
              VAND_E_LINE_TOO_LONG);
    ASSERT_EQ(reports.size(), 5u);
    const vand_line_outcome expected[] = {VAND_LINE_SENT, VAND_LINE_SKIPPED, VAND_LINE_SENT, VAND_LINE_REFUSED,
                                          VAND_LINE_NOT_TRIED};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reports[i].line, i);
        EXPECT_EQ(reports[i].outcome, expected[i]) << "line " << i;
    }
    EXPECT_EQ(reports[3].code, VAND_E_LINE_TOO_LONG);
    EXPECT_EQ(sum.sent, 2u);
    EXPECT_EQ(sum.skipped, 1u);
    EXPECT_EQ(sum.refused, 1u);
    EXPECT_EQ(sum.not_tried, 1u);
    EXPECT_TRUE(Stored(engine, 5, 3));
    EXPECT_FALSE(Stored(engine, 5, 5));
}

TEST_F(UdpScale, ALineTheScaleRefusesEndsTheWrite) {
    vandsim::FaultRule refuse;
    refuse.kind = vandsim::FaultKind::Nack;
    refuse.trigger = vandsim::FaultRule::Trigger::Range;
    refuse.first = 2;
    refuse.last = 100;
    engine.addFault(refuse);
    std::vector<vand_line_report> reports;
    const std::string text = PluLines(5, 1, 4, 0);
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 1, 4, 0, text.c_str(), nullptr, &Collect, &reports),
              VAND_E_REFUSED);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
    EXPECT_EQ(reports[1].outcome, VAND_LINE_FAILED);
    EXPECT_EQ(reports[1].code, VAND_E_REFUSED);
    EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
    EXPECT_FALSE(Stored(engine, 5, 2));
}

TEST_F(UdpScale, TraceLinesOfTheHandleReachItsCallbackWithoutThePassword) {
    std::string lines;
    auto fn = [](void* user, int, int, const char* line) { *static_cast<std::string*>(user) += line; };
    ASSERT_EQ(vand_set_trace(handle.h, fn, &lines), VAND_OK);
    EXPECT_EQ(vand_send_password(handle.h, 'S', 5, "123456"), VAND_OK);
    char buf[256];
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_OK);
    ASSERT_EQ(vand_set_trace(handle.h, nullptr, nullptr), VAND_OK);
    EXPECT_NE(lines.find("|DS|"), std::string::npos);
    EXPECT_NE(lines.find("SendToSock"), std::string::npos) << lines;
    // The digits go out as bytes 31 to 36; not one of them is shown.
    EXPECT_EQ(lines.find("31 32 33 34 35 36"), std::string::npos) << lines;
    const size_t before = lines.size();
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_OK);
    EXPECT_EQ(lines.size(), before);
}

TEST_F(UdpScale, PicturesAndLabelsToAndFromMemory) {
    const testfiles::Bytes logo = testfiles::PictureBitmap(48, 9);
    ASSERT_EQ(vand_write_picture(handle.h, VAND_LOGO, 'S', 5, logo.data(), logo.size()), VAND_OK);
    size_t needed = 0;
    std::vector<uint8_t> back(logo.size() - 1);
    EXPECT_EQ(vand_read_picture(handle.h, VAND_LOGO, 'S', 5, back.data(), back.size(), &needed), VAND_E_BUFFER);
    EXPECT_EQ(needed, logo.size());
    back.resize(needed);
    ASSERT_EQ(vand_read_picture(handle.h, VAND_LOGO, 'S', 5, back.data(), back.size(), &needed), VAND_OK);
    EXPECT_EQ(back, logo);
    const testfiles::Bytes wrong = testfiles::PictureBitmap(47, 9);
    EXPECT_EQ(vand_write_picture(handle.h, VAND_LOGO, 'S', 5, wrong.data(), wrong.size()), VAND_E_BITMAP);

    const testfiles::Bytes label = testfiles::LabelFile(100);
    ASSERT_EQ(vand_write_label(handle.h, 'S', 5, 0, label.data(), label.size()), VAND_OK);
    std::vector<uint8_t> got(1024);
    ASSERT_EQ(vand_read_label(handle.h, 'S', 5, 0, got.data(), got.size(), &needed), VAND_OK);
    ASSERT_EQ(needed, label.size());
    got.resize(needed);
    EXPECT_EQ(got, label);
    EXPECT_EQ(vand_write_label(handle.h, 'S', 5, 0, label.data(), 20), VAND_E_LABEL_FORMAT);
}

TEST(VandApi, RoundTripOverAPty) {
    vandsim::Engine engine{{3}};
    vandsim::SimServer server{engine};
    vand_error err{};
    Handle handle{vand_open_serial(server.startPty().c_str(), 115200, "8N1", &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    RoundTrip(handle.h, 3);
}

TEST(VandApi, RoundTripThroughAGatewayBox) {
    vandsim::Engine engine{{7}};
    vandsim::GatewayBox box{engine};
    vandsim::SimServer server{box};
    vand_error err{};
    Handle handle{vand_open_gateway(server.startPty().c_str(), 115200, nullptr, &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    ASSERT_EQ(vand_set_timeouts(handle.h, 1000, 1), VAND_OK);
    EXPECT_EQ(vand_gateway_probe(handle.h), VAND_OK);
    RoundTrip(handle.h, 7);

    // The box's write ends early at a line too long for its frame; the
    // classic call reports success, the report and the result say why.
    const std::string text = PluLine(7, 8, 1) + "S 07 000009 " + std::string(120, 'x') + "\r\n" + PluLine(7, 10, 1);
    std::vector<vand_line_report> reports;
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 7, 8, 10, 0, text.c_str(), nullptr, &Collect, &reports),
              VAND_E_LINE_TOO_LONG);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
    EXPECT_EQ(reports[1].outcome, VAND_LINE_REFUSED);
    EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
    EXPECT_TRUE(Stored(engine, 7, 8));
    EXPECT_FALSE(Stored(engine, 7, 10));
}

// Through a gateway box a line is reported sent on the box's one answer to
// its own frame only: an ACK that comes twice, late or in a run is no
// answer to the next line, and a NAK is a refusal. Whatever is reported
// sent, the scale holds; whatever was not tried, it does not.
TEST(VandApi, GatewayWriteReportsEachLineOnItsOwnAnswer) {
    vandsim::Engine engine{{7}};
    vandsim::GatewayBox box{engine};
    vandsim::SimServer server{box};
    vand_error err{};
    Handle handle{vand_open_gateway(server.startPty().c_str(), 115200, nullptr, &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    ASSERT_EQ(vand_set_timeouts(handle.h, 1000, 1), VAND_OK);
    using vandsim::FaultKind;
    const vand_line_outcome S = VAND_LINE_SENT, F = VAND_LINE_FAILED, N = VAND_LINE_NOT_TRIED;
    // Requests: 1 the write, 2 to 4 the lines of records 1 to 3, 5 the end.
    struct Row {
        const char* name;
        std::vector<BoxSpoil> spoils;
        int result;
        std::vector<vand_line_outcome> outcomes;
    };
    const Row rows[] = {
        {"each line on its ACK", {}, VAND_OK, {S, S, S}},
        {"an ACK doubled: the line goes again", {{2, 2, FaultKind::DoubleAck, 0}}, VAND_OK, {S, S, S}},
        {"the end frame's ACK doubled", {{5, 5, FaultKind::DoubleAck, 0}}, VAND_OK, {S, S, S}},
        {"a run of ACKs in place of a line's answer", {{3, 3, FaultKind::AckStorm, 0}}, VAND_OK, {S, S, S}},
        {"a line refused four times", {{3, 6, FaultKind::Nack, 0}}, VAND_E_REFUSED, {S, F, N}},
        {"a box that only storms", {{1, kEveryRequest, FaultKind::AckStorm, 0}}, VAND_E_OTHER_REQUEST, {N, N, N}},
        // Last: its copy comes after the call.
        {"an ACK's copy 60 ms late while the next line is refused",
         {{2, 2, FaultKind::DoubleAck, 60}, {3, 3, FaultKind::Nack, 0}}, VAND_OK, {S, S, S}},
    };
    int price = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::vector<uint8_t>> before;
        for (unsigned k = 1; k <= 3; ++k) before.push_back(engine.record(7, 1, k));
        price += 10;
        const std::string text = PluLines(7, 1, 3, price);
        SpoilNext(box, r.spoils);
        std::vector<vand_line_report> reports;
        EXPECT_EQ(vand_write(handle.h, "plw", 'S', 7, 1, 3, 0, text.c_str(), nullptr, &Collect, &reports), r.result);
        box.clearFaults();
        ASSERT_EQ(reports.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(reports[i].outcome, r.outcomes[i]) << "line " << i;
            const bool changed = engine.record(7, 1, static_cast<unsigned>(i + 1)) != before[i];
            if (reports[i].outcome == VAND_LINE_SENT) {
                EXPECT_TRUE(changed) << "line " << i << " reported sent, not stored";
            }
            if (reports[i].outcome == VAND_LINE_NOT_TRIED) {
                EXPECT_FALSE(changed) << "line " << i << " stored, not tried";
            }
        }
    }
}

// Two handles on two threads, each with a scale of its own: nothing of one
// reaches the other while both run.
TEST(VandApi, TwoHandlesOnTwoThreads) {
    vandsim::Engine udpEngine{{1}}, ptyEngine{{2}};
    vandsim::SimServer udpServer{udpEngine}, ptyServer{ptyEngine};
    // Before the handles: closing them still traces.
    std::string traceA, traceB;
    vand_error e1{}, e2{};
    Handle a{vand_open_udp("127.0.0.1", udpServer.startUdp("127.0.0.1", 0), &e1)};
    Handle b{vand_open_serial(ptyServer.startPty().c_str(), 115200, "8N1", &e2)};
    ASSERT_NE(a.h, nullptr) << e1.message;
    ASSERT_NE(b.h, nullptr) << e2.message;
    auto fn = [](void* user, int, int, const char* line) { *static_cast<std::string*>(user) += line; };
    vand_set_trace(a.h, fn, &traceA);
    vand_set_trace(b.h, fn, &traceB);
    std::thread ta([&] {
        for (int i = 0; i < 3; ++i) RoundTrip(a.h, 1);
    });
    std::thread tb([&] {
        for (int i = 0; i < 3; ++i) RoundTrip(b.h, 2);
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(Stored(udpEngine, 1, 6));
    EXPECT_FALSE(Stored(udpEngine, 2, 6));
    EXPECT_TRUE(Stored(ptyEngine, 2, 6));
    // Each trace holds its own link's lines only.
    EXPECT_EQ(traceA.find("|wridir    |"), std::string::npos);
    EXPECT_EQ(traceB.find("SendToSock"), std::string::npos);
    EXPECT_NE(traceB.find("|wridir    |"), std::string::npos);
}

// The log file is the process's one: handles on two threads write to it
// while it is switched off and on again.
TEST(VandApi, HandlesShareTheLogWhileItIsSwitched) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Enter("vand-api-log"));
    vandsim::Engine e1{{1}}, e2{{2}};
    vandsim::SimServer s1{e1}, s2{e2};
    vand_error err{};
    Handle a{vand_open_udp("127.0.0.1", s1.startUdp("127.0.0.1", 0), &err)};
    Handle b{vand_open_udp("127.0.0.1", s2.startUdp("127.0.0.1", 0), &err)};
    ASSERT_NE(a.h, nullptr);
    ASSERT_NE(b.h, nullptr);
    ASSERT_EQ(vand_log_settings(1, 1, 1, 1), VAND_OK);
    std::thread ta([&] { RoundTrip(a.h, 1); });
    std::thread tb([&] { RoundTrip(b.h, 2); });
    for (int i = 0; i < 3; ++i) {
        vand_log_settings(0, 0, 0, 0);
        vand_log_settings(1, 1, 1, 1);
    }
    ta.join();
    tb.join();
    ASSERT_EQ(vand_log_settings(0, 0, 0, 0), VAND_OK);
    FILE* log = std::fopen("DezavOdod.log", "rb");
    ASSERT_NE(log, nullptr);
    std::fclose(log);
}

TEST(VandApi, SurveyAsAStructure) {
    vandsim::Engine engine{{1, 2}};
    PutConfiguration(engine, {1, 3, 83, "FIRST"});
    PutConfiguration(engine, {2, 3, 5, "SECOND"});
    vandsim::SimServer server{engine};
    vand_error err{};
    Handle handle{vand_open_udp("127.0.0.1", server.startUdp("127.0.0.1", 0), &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    ASSERT_EQ(vand_set_timeouts(handle.h, 100, 0), VAND_OK);
    vand_survey s{};
    ASSERT_EQ(vand_survey_line(handle.h, 3, &s), VAND_OK);
    EXPECT_STREQ(s.kinds, "0MS0");
    EXPECT_EQ(s.kind_count, 4u);
    EXPECT_EQ(s.s_entry_line[3], 0);
    EXPECT_EQ(s.s_entry_line[0], -1);
    ASSERT_EQ(s.scale_count, 2u);
    EXPECT_EQ(s.scales[0].number, 1);
    EXPECT_EQ(s.scales[0].kind, 'M');
    EXPECT_EQ(std::string(s.scales[1].info) + "\r\n", Info(2, "SECOND", 5));

    char kinds[8];
    size_t needed = 0;
    EXPECT_EQ(vand_line_test(handle.h, kinds, 2, &needed), VAND_E_BUFFER);
    EXPECT_EQ(needed, 5u);
    // Both count three on the line: address 3 is polled and silent, 4 is not.
    ASSERT_EQ(vand_line_test(handle.h, kinds, sizeof kinds, &needed), VAND_OK);
    EXPECT_STREQ(kinds, "MS00");
}

}  // namespace

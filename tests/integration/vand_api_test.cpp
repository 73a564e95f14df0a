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
#include "vandsim/seed.h"
#include "vandsim/server.h"
#include "gateway_spoils.h"

namespace {

// The layout other tests cut into by position, counted from 0: scale at 2, record at 5 to 10,
// first bit field at 12, name at 16 to 39, price at 41 to 46, last flag at 66. With its line end a
// line has 69 characters, well within the buffer.
std::string PluLine(int scale, int record, int price) {
    char line[128];
    std::snprintf(line, sizeof line, "S %02d %06d 1 1 %-24s %06d 05 00000199 2 1 1 1\r\n", scale, record,
                  ("ITEM" + std::to_string(record)).c_str(), price);
    return line;
}

// The price given is a base to which the record number is added, so no two lines of a range carry
// the same price: base 100 gives record 3 the price 000103. A line stored under the wrong record
// shows by its price as well.
std::string PluLines(int scale, int first, int last, int price) {
    std::string text;
    for (int r = first; r <= last; ++r) text += PluLine(scale, r, price + r);
    return text;
}

// Whether the scale holds PLU record r: a record never written reads as zeros.
bool Stored(const vandsim::Engine& engine, unsigned scale, unsigned r) {
    // File 1 holds the PLU records. One byte other than zero is enough to count as stored, which
    // makes this a test for presence and not for the right content.
    for (uint8_t b : engine.record(scale, 1, r)) {
        if (b != 0) return true;
    }
    return false;
}

// PLU record r with a name of n characters (name in the caller's bytes) and
// price 001500.
std::string NamedPlu(int scale, int record, const std::string& name, size_t n) {
    char head[32];
    std::snprintf(head, sizeof head, "S %02d %06d 1 1 ", scale, record);
    // The padding is counted in characters and not in bytes: the UTF-8 name of 10 characters and
    // 12 bytes still gets 14 blanks, so the price keeps its column on the scale. n must not exceed
    // 24, because the subtraction is unsigned.
    return head + name + std::string(24 - n, ' ') + " 001500 05 00000211 0 1 0 0\r\n";
}

const char kCafeUtf8[] = "CAF\xC3\x89 CR\xC3\x88ME";  // "CAFÉ CRÈME", 10 characters

// What the scale holds for such a line: the name in its own code page (850:
// É 0x90, È 0xD4), the price in its field.
vandsim::Bytes CafeRecord(int scale, int record) {
    // A throwaway simulator with just this scale turns the line into record bytes. The expected
    // value thus comes from the simulator's seed reader and not from the library's own conversion,
    // which is what the caller is checking.
    vandsim::Engine scaleOf{{static_cast<unsigned>(scale)}};
    std::string error;
    EXPECT_TRUE(vandsim::storeSeedLine(scaleOf, 1, NamedPlu(scale, record, "CAF\x90 CR\xD4ME", 10), error)) << error;
    return scaleOf.record(scale, 1, record);
}

// Owns a handle for a scope and closes it at the end, including when an ASSERT leaves the test
// early. A failed open leaves h null, and that null is what vand_close then gets. Don't copy one:
// both copies would close the same handle.
struct Handle {
    vand_t* h = nullptr;
    ~Handle() { vand_close(h); }
};

// Report callback for vand_write: user must point to a vector of vand_line_report. The report is
// copied, so the test can look at it after the write has returned; the line's text is passed over.
void Collect(void* user, const vand_line_report* r, const char*, size_t) {
    static_cast<std::vector<vand_line_report>*>(user)->push_back(*r);
}

// A handle in UTF-8: the line's accented letters take one column each on the
// scale, and come back as the caller wrote them, through both reads; the
// default gives the code page's bytes.
void Utf8RoundTrip(vand_t* h, const vandsim::Engine& engine, int scale, int record) {
    ASSERT_EQ(vand_set_text_encoding(h, VAND_TEXT_UTF8), VAND_OK);
    const std::string utf8 = NamedPlu(scale, record, kCafeUtf8, 10);
    std::vector<vand_line_report> reports;
    ASSERT_EQ(vand_write(h, "plw", 'S', scale, record, record, 0, utf8.c_str(), nullptr, &Collect, &reports),
              VAND_OK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
    EXPECT_EQ(reports[0].column, 0u);
    // Compares the whole record, so a name that took two columns for an accented letter would show
    // in the name and in the fields behind it.
    EXPECT_EQ(engine.record(scale, 1, record), CafeRecord(scale, record));

    size_t needed = 0;
    // Asking with no buffer and size 0 is the way to learn the size: the call gives VAND_E_BUFFER
    // and sets needed, which counts the closing zero byte.
    EXPECT_EQ(vand_read(h, "plr", 'S', scale, record, record, 0, nullptr, 0, &needed), VAND_E_BUFFER);
    ASSERT_EQ(needed, utf8.size() + 1);  // UTF-8 bytes, two more than the code page's
    std::vector<char> buf(needed);
    ASSERT_EQ(vand_read(h, "plr", 'S', scale, record, record, 0, buf.data(), buf.size(), &needed), VAND_OK);
    EXPECT_EQ(std::string(buf.data()), utf8);
    std::vector<std::string> lines;
    // A lambda without captures turns into the plain function pointer the C interface takes, so
    // the vector has to travel through user.
    auto take = [](void* user, size_t, const char* line, size_t length) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(line, length);
        return 0;
    };
    ASSERT_EQ(vand_read_records(h, "plr", 'S', scale, record, record, 0, take, &lines), VAND_OK);
    ASSERT_EQ(lines.size(), 1u);
    // vand_read_records hands each line over without its line end, which is put back here to
    // compare with the written text.
    EXPECT_EQ(lines[0] + "\r\n", utf8);

    // The encoding can be changed on an open handle. The same stored record now comes back with
    // one byte per accented letter, C9 and C8, in place of the scale's 90 and D4. The text is two
    // bytes shorter than in UTF-8, so the buffer sized before is large enough.
    ASSERT_EQ(vand_set_text_encoding(h, VAND_TEXT_CP1252), VAND_OK);
    ASSERT_EQ(vand_read(h, "plr", 'S', scale, record, record, 0, buf.data(), buf.size(), &needed), VAND_OK);
    EXPECT_EQ(std::string(buf.data()), NamedPlu(scale, record, "CAF\xC9 CR\xC8ME", 10));
}

// Writes text and reads the range back through the sized read, both ways
// of asking for the size.
void RoundTrip(vand_t* h, int scale) {
    // Records 1 to 6 with prices 101 to 106. Callers pass the scale number their simulator was
    // built with, because lines for another scale would be skipped.
    const std::string text = PluLines(scale, 1, 6, 100);
    vand_write_summary sum{};
    ASSERT_EQ(vand_write(h, "plw", 'S', scale, 1, 6, 0, text.c_str(), &sum, nullptr, nullptr), VAND_OK);
    EXPECT_EQ(sum.lines, 6u);
    EXPECT_EQ(sum.sent, 6u);

    size_t needed = 0;
    char small[16];
    // A buffer that is too small gets the same answer as none: VAND_E_BUFFER, and in needed the
    // full size with the closing zero byte. The second call, with exactly that size, must then
    // succeed.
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
    // Index 2 is record 3, whose price is the base 100 plus 3.
    EXPECT_EQ(lines[2] + "\r\n", PluLine(scale, 3, 103));
}

TEST(VandApi, ArgumentErrorsAreRefusedBeforeAnythingIsSent) {
    char buf[8];
    size_t needed = 0;
    // The calls run while the table is being built and only their codes are kept; the loop below
    // compares them.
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

    // Here the table holds functions instead of results, so that each open runs inside the loop
    // with a zeroed vand_error of its own. A code or message left from the case before cannot pass
    // for the next one's.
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
    // Names under .invalid are reserved and do not resolve, which makes the host case steady on
    // any network. /dev/null can be opened but is no terminal, so a gateway on it fails as a
    // device just as a missing path does.
    for (const Open& o : opens) {
        vand_error err{};
        EXPECT_EQ(o.open(&err), nullptr) << o.what;
        EXPECT_EQ(err.code, o.code) << o.what << ": " << err.message;
        EXPECT_NE(err.message[0], '\0') << o.what;
    }
    vand_error err{};
    EXPECT_EQ(vand_open_serial("/nonexistent/tty", 9600, nullptr, &err), nullptr);
    // A failure of the system keeps the system's own error number beside the library's code, and
    // the message names the path that was asked for.
    EXPECT_EQ(err.os_error, ENOENT);
    EXPECT_NE(std::string(err.message).find("/nonexistent/tty"), std::string::npos);

    EXPECT_EQ(vand_set_text_encoding(nullptr, VAND_TEXT_UTF8), VAND_E_ARGUMENT);
    EXPECT_STREQ(vand_strerror(VAND_E_BUFFER), "the buffer is too small for the text");
    // An unknown code also gets a text, so a known code is checked by having a text different from
    // that one.
    EXPECT_STRNE(vand_strerror(VAND_E_ENCODING), vand_strerror(-12345));
    // The library's time-out code and the plain code 3 share one text.
    EXPECT_STREQ(vand_strerror(VAND_E_TIMEOUT), vand_strerror(3));
    EXPECT_STREQ(vand_version(), "1.0.0");
}

// A handle over UDP to simulated scale 5. The members are destroyed in reverse order, so the
// handle is closed before the server and the engine it talks to go away; keep their order.
class UdpScale : public ::testing::Test {
protected:
    void SetUp() override {
        vand_error err{};
        // Port 0 lets the system choose a free port, which startUdp returns, so test runs side by
        // side do not collide. The name localhost takes the open through host name resolution.
        handle.h = vand_open_udp("localhost", server.startUdp("127.0.0.1", 0), &err);
        ASSERT_NE(handle.h, nullptr) << err.message;
        ASSERT_EQ(vand_set_timeouts(handle.h, 1000, 1), VAND_OK);
    }
    vandsim::Engine engine{{5}};
    vandsim::SimServer server{engine};
    Handle handle;
};

TEST_F(UdpScale, RoundTripByHostName) { RoundTrip(handle.h, 5); }

// Nothing listening on the port ends the call with the refusal, in the
// socket's words, long before its time-outs would.
TEST(UdpRefused, ACallToAPortWhereNothingListensSaysSo) {
    vandsim::Engine engine{{5}};
    vandsim::SimServer server{engine};
    const uint16_t port = server.startUdp("127.0.0.1", 0);
    // The port was in use until just now and has no listener any more, so the system answers a
    // request to it with a refusal.
    server.stop();
    vand_error err{};
    Handle handle;
    handle.h = vand_open_udp("127.0.0.1", port, &err);
    ASSERT_NE(handle.h, nullptr) << err.message;
    // Time-outs of ten minutes with 100 repeats: if the refusal were taken for silence, the test
    // would hang for hours rather than end with VAND_E_CONNECT.
    ASSERT_EQ(vand_set_timeouts(handle.h, 600000, 100), VAND_OK);
    char buf[256];
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_E_CONNECT);
    const std::string text = vand_strerror(VAND_E_CONNECT);
    EXPECT_NE(text.find("nothing listens on the scale's UDP port"), std::string::npos) << text;
    EXPECT_EQ(std::string(vand_strerror(VAND_E_TIMEOUT)).find("purge"), std::string::npos);
}

TEST_F(UdpScale, OperationsAreFoundByNameAndKind) {
    char buf[64];
    EXPECT_EQ(vand_read(handle.h, "nosuch", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_E_OPERATION);
    // The name alone is not enough: plw exists but is a write, so a read refuses it with the code
    // of an unknown operation, and plr is refused by a write in the same way.
    EXPECT_EQ(vand_read(handle.h, "plw", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_E_OPERATION);
    EXPECT_EQ(vand_write(handle.h, "plr", 'S', 5, 1, 1, 0, "", nullptr, nullptr, nullptr), VAND_E_OPERATION);
    // A null buffer is accepted with size 0, as the question for the size; with a size of 10 it is
    // an error of the caller.
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, nullptr, 10, nullptr), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_set_timeouts(handle.h, 50, 1), VAND_E_ARGUMENT);
}

// What a handle's call names that the scale cannot take is refused before
// anything is sent: a mode other than S or T (never taken for S), a PLU
// selector beyond one byte, a label number beyond the scale's ten.
TEST_F(UdpScale, CallsNamingWhatTheScaleCannotTakeSendNothing) {
    // The table entries are plain function pointers, so their lambdas cannot capture. The buffer,
    // the pictures and the text are static for that reason, as a lambda may use a static without
    // capturing it.
    static char buf[64 * 1024];
    static const testfiles::Bytes logo = testfiles::PictureBitmap(48, 9);
    static const testfiles::Bytes label = testfiles::LabelFile(100);
    using Call = int (*)(vand_t*, char mode, int number);
    struct Case {
        const char* what;
        Call call;
    };
    const std::string line = PluLine(5, 1, 11);
    static const char* text;
    // The static pointer looks into the local string line, so it holds for the length of this test
    // and no longer.
    text = line.c_str();
    // The order of this table matters: the next table takes its entries 8 and 13 to 16 by index,
    // counted from 0. An entry put in or moved here shifts those.
    const Case withMode[] = {
        {"vand_read", [](vand_t* h, char m, int) { return vand_read(h, "plr", m, 5, 1, 1, 0, buf, sizeof buf, nullptr); }},
        {"vand_read_records",
         [](vand_t* h, char m, int) {
             return vand_read_records(h, "plr", m, 5, 1, 1, 0, [](void*, size_t, const char*, size_t) { return 0; },
                                      nullptr);
         }},
        {"vand_write", [](vand_t* h, char m, int) { return vand_write(h, "plw", m, 5, 1, 1, 0, text, nullptr, nullptr, nullptr); }},
        {"vand_block", [](vand_t* h, char m, int) { return vand_block(h, m, 5); }},
        {"vand_clear_totals", [](vand_t* h, char m, int) { return vand_clear_totals(h, m, 5, 3); }},
        {"vand_send_password", [](vand_t* h, char m, int) { return vand_send_password(h, m, 5, "123456"); }},
        {"vand_clear", [](vand_t* h, char m, int) { return vand_clear(h, "clrvnx", m, 5, 0); }},
        {"vand_delete_plus", [](vand_t* h, char m, int) { return vand_delete_plus(h, m, 5, 1, 1, 0); }},
        {"vand_erase_label", [](vand_t* h, char m, int n) { return vand_erase_label(h, m, 5, n); }},
        {"vand_read_picture",
         [](vand_t* h, char m, int) { return vand_read_picture(h, VAND_LOGO, m, 5, buf, sizeof buf, nullptr); }},
        {"vand_write_picture",
         [](vand_t* h, char m, int) { return vand_write_picture(h, VAND_LOGO, m, 5, logo.data(), logo.size()); }},
        {"vand_read_picture_file",
         [](vand_t* h, char m, int) { return vand_read_picture_file(h, VAND_LOGO, m, 5, "refused.bmp"); }},
        {"vand_write_picture_file",
         [](vand_t* h, char m, int) { return vand_write_picture_file(h, VAND_LOGO, m, 5, "refused.bmp"); }},
        {"vand_read_label",
         [](vand_t* h, char m, int n) { return vand_read_label(h, m, 5, n, buf, sizeof buf, nullptr); }},
        {"vand_write_label",
         [](vand_t* h, char m, int n) { return vand_write_label(h, m, 5, n, label.data(), label.size()); }},
        {"vand_read_label_file", [](vand_t* h, char m, int n) { return vand_read_label_file(h, m, 5, n, "refused.lbl"); }},
        {"vand_write_label_file",
         [](vand_t* h, char m, int n) { return vand_write_label_file(h, m, 5, n, "refused.lbl"); }},
    };
    for (const Case& c : withMode) {
        // Besides wrong letters in both cases this tries a zero byte, a digit and a blank. Number
        // 0 is one that every call here accepts, so the mode is the sole reason to refuse.
        for (char mode : {'X', 'x', 'U', '\0', '5', ' '}) {
            EXPECT_EQ(c.call(handle.h, mode, 0), VAND_E_ARGUMENT) << c.what << " mode " << int(mode);
        }
    }
    // Calls whose number has a limit. The selector of plr comes first because its limit differs
    // from that of the others, and the loops below count on that place.
    const Case withNumber[] = {
        {"plr selector", [](vand_t* h, char m, int n) { return vand_read(h, "plr", m, 5, 1, 1, n, buf, sizeof buf, nullptr); }},
        {"vand_erase_label", withMode[8].call},
        {"vand_read_label", withMode[13].call},
        {"vand_write_label", withMode[14].call},
        {"vand_read_label_file", withMode[15].call},
        {"vand_write_label_file", withMode[16].call},
        {"vand_clear_totals value", [](vand_t* h, char m, int n) { return vand_clear_totals(h, m, 5, n); }},
    };
    for (const Case& c : withNumber) {
        // 256 and 345 would become 0 and 89 if they were cut down to one byte, and so would name
        // something the caller did not ask for. They must be refused and not shortened.
        for (int n : {-1, 256, 345, 1000}) EXPECT_EQ(c.call(handle.h, 'S', n), VAND_E_RANGE) << c.what << " " << n;
    }
    // Starts at 1 to leave out the plr selector, for which 10 and 255 are good values. For the
    // rest 10 is already the first number too high.
    for (size_t i = 1; i < sizeof withNumber / sizeof withNumber[0]; ++i) {
        for (int n : {10, 255}) EXPECT_EQ(withNumber[i].call(handle.h, 'S', n), VAND_E_RANGE) << withNumber[i].what << " " << n;
    }
    // The count covers every refused call above. It has to be checked before the accepted calls
    // below, which do send frames.
    EXPECT_TRUE(server.frameLog().empty());

    // The letters it takes, in either case, and the edges that still go out.
    for (char mode : {'S', 's', 'T', 't'}) EXPECT_EQ(vand_block(handle.h, mode, 5), VAND_OK) << mode;
    // The largest selector that fits one byte, and below it the highest label number, 9.
    EXPECT_EQ(withNumber[0].call(handle.h, 'S', 255), VAND_OK);
    EXPECT_EQ(vand_erase_label(handle.h, 'S', 5, 9), VAND_OK);
    EXPECT_EQ(vand_clear_totals(handle.h, 'S', 5, 7), VAND_OK);
}

TEST_F(UdpScale, EachLineOfAWriteIsReported) {
    // 130 characters after a valid head for record 4: the scale and the record fit the call, so
    // the line is refused for its length and not skipped.
    const std::string tooLong = "S 05 000004 " + std::string(130, 'x') + "\r\n";
    // One line for each outcome: sent, skipped because it is for scale 6, sent, refused as too
    // long, and not tried because the write stopped before it. A skipped line does not end the
    // write, a refused one does.
    const std::string text = PluLine(5, 1, 11) + PluLine(6, 2, 12) + PluLine(5, 3, 13) + tooLong + PluLine(5, 5, 15);
    std::vector<vand_line_report> reports;
    vand_write_summary sum{};
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 1, 5, 0, text.c_str(), &sum, &Collect, &reports),
              VAND_E_LINE_TOO_LONG);
    ASSERT_EQ(reports.size(), 5u);
    const vand_line_outcome expected[] = {VAND_LINE_SENT, VAND_LINE_SKIPPED, VAND_LINE_SENT, VAND_LINE_REFUSED,
                                          VAND_LINE_NOT_TRIED};
    for (size_t i = 0; i < 5; ++i) {
        // Lines are numbered from 0 over the whole text, skipped ones included, so the number
        // leads back to the caller's own line.
        EXPECT_EQ(reports[i].line, i);
        EXPECT_EQ(reports[i].outcome, expected[i]) << "line " << i;
    }
    EXPECT_EQ(reports[3].code, VAND_E_LINE_TOO_LONG);
    EXPECT_EQ(sum.sent, 2u);
    EXPECT_EQ(sum.skipped, 1u);
    EXPECT_EQ(sum.refused, 1u);
    EXPECT_EQ(sum.not_tried, 1u);
    // Record 3 lies behind the skipped line and is stored; record 5 lies behind the refused one
    // and is not.
    EXPECT_TRUE(Stored(engine, 5, 3));
    EXPECT_FALSE(Stored(engine, 5, 5));
}

TEST_F(UdpScale, Utf8LinesTakeOneColumnPerCharacter) {
    // 2 and -1 name no encoding. They are refused, and the handle stays usable for the round trip
    // after them.
    EXPECT_EQ(vand_set_text_encoding(handle.h, 2), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_set_text_encoding(handle.h, -1), VAND_E_ARGUMENT);
    Utf8RoundTrip(handle.h, engine, 5, 4);
}

// A line of a UTF-8 write that the code page cannot hold is refused where
// the scale's column would have been spoilt; the lines before it are written.
TEST_F(UdpScale, AUtf8LineTheCodePageCannotHoldIsRefusedAtItsColumn) {
    ASSERT_EQ(vand_set_text_encoding(handle.h, VAND_TEXT_UTF8), VAND_OK);
    // The name begins in column 17, counted from 1, and columns are counted in characters. In the
    // first case É takes column 17 with its two bytes, so the Ł behind it is at 18 and not at 19;
    // in CAF followed by C9 the bad byte is the fourth character, at 20.
    struct Case {
        const char* what;
        std::string name;
        size_t characters;
        size_t column;  // of the first character the code page lacks
    } cases[] = {
        {"L with stroke after an E acute", "\xC3\x89\xC5\x81ODZ", 5, 18},
        {"CJK", "\xE4\xB8\xAD", 1, 17},
        {"a C1 control without a byte", "AB\xC2\x80", 3, 19},
        {"a Windows-1252 byte, no UTF-8", "CAF\xC9", 4, 20},
        {"a sequence cut short by the blank", "\xC3", 1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A line the scale takes, the bad one, and one after it.
        const std::string good = NamedPlu(5, 1, kCafeUtf8, 10), bad = NamedPlu(5, 2, c.name, c.characters);
        const std::string text = good + bad + NamedPlu(5, 3, "PEARS", 5);
        std::vector<vand_line_report> reports;
        std::vector<std::string> shown;
        auto collect = [](void* user, const vand_line_report* r, const char* line, size_t length) {
            // The callback has a single user pointer, so the two vectors travel as a pair of
            // pointers. The cast must name exactly the type of both below, because the compiler
            // cannot check it through void.
            auto* all = static_cast<std::pair<std::vector<vand_line_report>*, std::vector<std::string>*>*>(user);
            all->first->push_back(*r);
            all->second->emplace_back(line, length);
        };
        std::pair<std::vector<vand_line_report>*, std::vector<std::string>*> both{&reports, &shown};
        vand_write_summary sum{};
        EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 1, 3, 0, text.c_str(), &sum, collect, &both), VAND_E_ENCODING);
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
        EXPECT_EQ(reports[1].outcome, VAND_LINE_REFUSED);
        EXPECT_EQ(reports[1].code, VAND_E_ENCODING);
        EXPECT_EQ(reports[1].column, c.column);
        // The line behind the refused one is reported too, with column 0 as it has no bad
        // character of its own.
        EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
        EXPECT_EQ(reports[2].column, 0u);
        // The caller's own lines, as it wrote them.
        EXPECT_EQ(shown, (std::vector<std::string>{good, bad, NamedPlu(5, 3, "PEARS", 5)}));
        EXPECT_EQ(sum.sent, 1u);
        EXPECT_EQ(sum.refused, 1u);
        EXPECT_EQ(sum.not_tried, 1u);
        EXPECT_EQ(engine.record(5, 1, 1), CafeRecord(5, 1));
        // Records 2 and 3 must stay empty through all the cases, since the loop runs on one engine
        // and none of the cases may store them.
        EXPECT_FALSE(Stored(engine, 5, 2));
        EXPECT_FALSE(Stored(engine, 5, 3));

        // As the first line it sends nothing at all.
        const uint64_t before = engine.counters().requests;
        reports.clear();
        shown.clear();
        EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 1, 3, 0, (bad + good).c_str(), &sum, collect, &both),
                  VAND_E_ENCODING);
        EXPECT_EQ(engine.counters().requests, before);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].outcome, VAND_LINE_REFUSED);
        EXPECT_EQ(reports[0].column, c.column);
        EXPECT_EQ(reports[1].outcome, VAND_LINE_NOT_TRIED);
    }
}

// The standalone conversions: sizes in the bytes of the result, the place of
// the first character that has no byte.
TEST(VandApi, TextConversionsWithoutAHandle) {
    char out[32];
    size_t needed = 0, badAt = 0;
    const std::string utf8 = "\xE2\x82\xAC 1,50 CAF\xC3\x89";  // "€ 1,50 CAFÉ"
    ASSERT_EQ(vand_utf8_to_cp1252(utf8.data(), utf8.size(), out, sizeof out, &needed, &badAt), VAND_OK);
    EXPECT_STREQ(out, "\x80 1,50 CAF\xC9");
    // The result is 11 bytes, as the euro sign and É shrink to one byte each, and the closing zero
    // makes 12. That is why a buffer of 11 is refused on the next line.
    EXPECT_EQ(needed, 12u);
    EXPECT_EQ(vand_utf8_to_cp1252(utf8.data(), utf8.size(), out, 11, &needed, &badAt), VAND_E_BUFFER);
    EXPECT_EQ(vand_utf8_to_cp1252("ab \xC5\x81", 5, out, sizeof out, &needed, &badAt), VAND_E_ENCODING);
    // The place counts from 0: a, b and the blank come before the Ł.
    EXPECT_EQ(badAt, 3u);
    ASSERT_EQ(vand_cp1252_to_utf8("\x80 1,50 CAF\xC9", 11, out, sizeof out, &needed), VAND_OK);
    EXPECT_EQ(std::string(out), utf8);
    // In UTF-8 the euro sign takes three bytes and É two, so the 11 bytes become 14, and 15 with
    // the closing zero.
    EXPECT_EQ(needed, utf8.size() + 1);
    // One byte in, two bytes out plus the closing zero: a buffer of 2 is one short, and needed
    // says 3 even though the call fails.
    EXPECT_EQ(vand_cp1252_to_utf8("\xC9", 1, out, 2, &needed), VAND_E_BUFFER);
    EXPECT_EQ(needed, 3u);
    // A null pointer is refused when the length or size given with it says there is something
    // behind it.
    EXPECT_EQ(vand_cp1252_to_utf8(nullptr, 1, out, sizeof out, &needed), VAND_E_ARGUMENT);
    EXPECT_EQ(vand_utf8_to_cp1252("a", 1, nullptr, 4, &needed, &badAt), VAND_E_ARGUMENT);
}

TEST_F(UdpScale, ALineTheScaleRefusesEndsTheWrite) {
    // Request 1 writes record 1 and is answered. From request 2 on every answer is a refusal, so
    // the repeats of record 2 are refused too and the write ends there.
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
    // This line did go out, so its outcome is unconfirmed. VAND_LINE_REFUSED is what the other
    // tests see for a line the library itself turned down before sending it.
    EXPECT_EQ(reports[1].outcome, VAND_LINE_UNCONFIRMED);
    EXPECT_EQ(reports[1].code, VAND_E_REFUSED);
    EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
    EXPECT_FALSE(Stored(engine, 5, 2));
}

// A field that is not of its kind is refused before anything is sent for
// its line, with its own code; the write stops there.
TEST_F(UdpScale, ALineWhoseFieldDoesNotFitIsRefused) {
    const std::string good = PluLine(5, 30, 1250);
    struct Bad {
        const char* what;
        std::string line;
    };
    // The cuts follow the line's positions: the price is at 41 to 46, the first bit field at 12,
    // the last flag at 66. Each case spoils one field and leaves the others as they were, so the
    // code can come from that field alone.
    const Bad cases[] = {
        {"a letter in the price", good.substr(0, 41) + "00X777" + good.substr(47)},
        {"a price of eight digits", good.substr(0, 41) + "00125000" + good.substr(47)},
        {"a bit field X", good.substr(0, 12) + "X" + good.substr(13)},
        {"a flag field of two digits", good.substr(0, 66) + "11\r\n"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = c.line;
        // Moves the bad line to record 31, between the good records 30 and 32, so that what was
        // stored shows how far the write came.
        bad.replace(5, 6, "000031");
        const std::string text = good + bad + PluLine(5, 32, 1250);
        // Taken anew for each case, because the frame log keeps growing over the loop.
        const size_t before = server.frameLog().size();
        std::vector<vand_line_report> reports;
        vand_write_summary sum{};
        EXPECT_EQ(vand_write(handle.h, "plw", 'S', 5, 30, 32, 0, text.c_str(), &sum, &Collect, &reports),
                  VAND_E_BAD_FIELD);
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
        EXPECT_EQ(reports[1].outcome, VAND_LINE_REFUSED);
        EXPECT_EQ(reports[1].code, VAND_E_BAD_FIELD);
        EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
        EXPECT_EQ(sum.refused, 1u);
        EXPECT_EQ(server.frameLog().size(), before + 1);  // record 30's request only
        EXPECT_TRUE(Stored(engine, 5, 30));
        EXPECT_FALSE(Stored(engine, 5, 31));
        EXPECT_FALSE(Stored(engine, 5, 32));
    }
    EXPECT_STREQ(vand_strerror(VAND_E_BAD_FIELD),
                 "a field of a write line does not fit its kind (digits, hexadecimal digits, bits) or its width");
}

TEST_F(UdpScale, TraceLinesOfTheHandleReachItsCallbackWithoutThePassword) {
    std::string lines;
    // Adds each trace line to the string behind user. That string has to live as long as the
    // callback is set; here the callback is taken off again before the test ends.
    auto fn = [](void* user, int, int, const char* line) { *static_cast<std::string*>(user) += line; };
    ASSERT_EQ(vand_set_trace(handle.h, fn, &lines), VAND_OK);
    EXPECT_EQ(vand_send_password(handle.h, 'S', 5, "123456"), VAND_OK);
    char buf[256];
    EXPECT_EQ(vand_read(handle.h, "plr", 'S', 5, 1, 1, 0, buf, sizeof buf, nullptr), VAND_OK);
    // A null function ends the trace. The read below still works and must leave the text at the
    // length it has now.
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
    // One byte short on purpose. For a picture needed is the exact size of the file, without the
    // extra byte that text reads ask for.
    std::vector<uint8_t> back(logo.size() - 1);
    EXPECT_EQ(vand_read_picture(handle.h, VAND_LOGO, 'S', 5, back.data(), back.size(), &needed), VAND_E_BUFFER);
    EXPECT_EQ(needed, logo.size());
    back.resize(needed);
    ASSERT_EQ(vand_read_picture(handle.h, VAND_LOGO, 'S', 5, back.data(), back.size(), &needed), VAND_OK);
    // The bitmap read back equals the written file byte for byte, its header included.
    EXPECT_EQ(back, logo);
    // One pixel narrower than the logo accepted above: a picture of the wrong size is refused as a
    // bitmap error and not padded.
    const testfiles::Bytes wrong = testfiles::PictureBitmap(47, 9);
    EXPECT_EQ(vand_write_picture(handle.h, VAND_LOGO, 'S', 5, wrong.data(), wrong.size()), VAND_E_BITMAP);

    const testfiles::Bytes label = testfiles::LabelFile(100);
    ASSERT_EQ(vand_write_label(handle.h, 'S', 5, 0, label.data(), label.size()), VAND_OK);
    // Larger than the label, so needed tells how much was filled, and the vector is cut to that
    // before the comparison.
    std::vector<uint8_t> got(1024);
    ASSERT_EQ(vand_read_label(handle.h, 'S', 5, 0, got.data(), got.size(), &needed), VAND_OK);
    ASSERT_EQ(needed, label.size());
    got.resize(needed);
    EXPECT_EQ(got, label);
    // The same label cut off after 20 bytes: the length passed is what counts, and the incomplete
    // file is refused for its format.
    EXPECT_EQ(vand_write_label(handle.h, 'S', 5, 0, label.data(), 20), VAND_E_LABEL_FORMAT);
}

// ------------------------------------------------------------------ reads sized by what arrives

// The most this process has had resident so far, in KiB.
long PeakResidentKiB() {
    // Reads VmHWM from Linux's /proc, a high-water mark that does not fall when memory is given
    // back. Two readings therefore show the growth of the peak between them. It gives -1 when the
    // file or the entry cannot be read, which the caller checks.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// Line callback for vand_read_records: user must point to a vector of strings. The line is copied
// by its length, so the copy does not depend on the library's buffer.
int TakeLine(void* user, size_t, const char* line, size_t length) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(line, length);
    return 0;
}

enum class Link { Udp, Pty, Gateway };

// A simulated scale 5 on a link of its own, and a handle to it.
struct LinkedScale {
    // The members below are all built before this body runs, so the servers are ready to be
    // started. One engine stands behind both of them, and just the server of the chosen link is
    // started. A failed open shows as a null handle, which the tests check first.
    explicit LinkedScale(Link link) {
        vand_error err{};
        if (link == Link::Udp) {
            handle.h = vand_open_udp("127.0.0.1", server.startUdp("127.0.0.1", 0), &err);
        } else if (link == Link::Pty) {
            handle.h = vand_open_serial(server.startPty().c_str(), 115200, "8N1", &err);
        } else {
            handle.h = vand_open_gateway(boxServer.startPty().c_str(), 115200, nullptr, &err);
        }
        if (handle.h != nullptr) vand_set_timeouts(handle.h, 1000, 1);
    }
    // The order is needed: each server refers to what is declared above it, and the handle comes
    // last so that it is closed first.
    vandsim::Engine engine{{5}};
    vandsim::SimServer server{engine};
    vandsim::GatewayBox box{engine};
    vandsim::SimServer boxServer{box};
    Handle handle;
};

struct WideReadCase {
    const char* name;
    Link link;
    int selector;
    int expected;  // the scale refuses the fourth request and every later one
};

// The same refusal has two codes: VAND_E_REFUSED over UDP and VAND_E_NACK over the serial line.
const WideReadCase kWideReads[] = {
    {"udp", Link::Udp, 0, VAND_E_REFUSED},
    {"udp_sub_records", Link::Udp, 100, VAND_E_REFUSED},
    {"pty_sub_records", Link::Pty, 100, VAND_E_NACK},
};

void PrintTo(const WideReadCase& c, std::ostream* os) { *os << c.name; }

class WideRead : public ::testing::TestWithParam<WideReadCase> {};

// Every PLU record with its sub-records from a scale that answers three
// requests: what the read brings, not what its range could, is held, so it
// fails for the scale's reason, with the three lines, and a 32-bit process
// could take it too.
TEST_P(WideRead, TakesTheMemoryOfWhatArrives) {
    const WideReadCase& c = GetParam();
    LinkedScale scale(c.link);
    ASSERT_NE(scale.handle.h, nullptr);
    vandsim::FaultRule refuse;
    refuse.kind = vandsim::FaultKind::Nack;
    refuse.trigger = vandsim::FaultRule::Trigger::Range;
    // Requests 1 to 3 are answered, and everything from the fourth on is refused, which ends the
    // read after three lines.
    refuse.first = 4;
    refuse.last = UINT32_MAX;
    scale.engine.addFault(refuse);
    // Taken after the link is up, so its own memory does not count towards the limit below.
    const long before = PeakResidentKiB();
    ASSERT_GT(before, 0);

    std::vector<std::string> lines;
    // The range is all 65536 records. The three lines that came are handed over even though the
    // call ends with an error.
    EXPECT_EQ(vand_read_records(scale.handle.h, "plr", 'S', 5, 0, 65535, c.selector, TakeLine, &lines), c.expected);
    EXPECT_EQ(lines.size(), 3u);
    size_t needed = 0;
    char none[1];
    // Asking for the size has to read the records as well. By now every request is refused, so the
    // scale's code comes back and not VAND_E_BUFFER.
    EXPECT_EQ(vand_read(scale.handle.h, "plr", 'S', 5, 0, 65535, c.selector, none, 0, &needed), c.expected);
    // The limit is 64 MiB for both reads together. Because the peak does not fall, even a large
    // block that was freed at once would show here.
    EXPECT_LT(PeakResidentKiB() - before, 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Links, WideRead, ::testing::ValuesIn(kWideReads),
                         [](const ::testing::TestParamInfo<WideReadCase>& i) { return std::string(i.param.name); });

// One read of records 0 to last. The selector decides how many lines a record gives, and
// linesPerRecord is the count expected.
struct GrowingReadCase {
    const char* name;
    Link link;
    int last;
    int selector;
    size_t linesPerRecord;
};

// Each case comes to 150 lines: 150 records of one line, or 50 records of three. At 69 characters
// a line the first kind is about 10 KB.
const GrowingReadCase kGrowingReads[] = {
    {"udp", Link::Udp, 149, 0, 1},
    {"pty", Link::Pty, 149, 0, 1},
    {"gateway", Link::Gateway, 149, 0, 1},
    {"udp_sub_records", Link::Udp, 49, 92, 3},
    {"gateway_sub_records", Link::Gateway, 49, 92, 3},
};

void PrintTo(const GrowingReadCase& c, std::ostream* os) { *os << c.name; }

class GrowingRead : public ::testing::TestWithParam<GrowingReadCase> {};

// Reads of many kilobytes: the area grows (and moves) under the flows while
// the records come, and every line lands whole and in order.
TEST_P(GrowingRead, KeepsEveryLineInOrder) {
    const GrowingReadCase& c = GetParam();
    LinkedScale scale(c.link);
    ASSERT_NE(scale.handle.h, nullptr);
    if (c.link == Link::Gateway) {
        // Checks that the box itself answers before anything is written through it.
        ASSERT_EQ(vand_gateway_probe(scale.handle.h), VAND_OK);
    }
    const std::string text = PluLines(5, 0, c.last, 100);
    ASSERT_EQ(vand_write(scale.handle.h, "plw", 'S', 5, 0, c.last, 0, text.c_str(), nullptr, nullptr, nullptr),
              VAND_OK);

    std::vector<std::string> lines;
    ASSERT_EQ(vand_read_records(scale.handle.h, "plr", 'S', 5, 0, c.last, c.selector, TakeLine, &lines), VAND_OK);
    // The range begins at record 0, so last 149 means 150 records.
    const size_t records = static_cast<size_t>(c.last) + 1;
    ASSERT_EQ(lines.size(), records * c.linesPerRecord);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int record = static_cast<int>(i / c.linesPerRecord);
        char head[16];
        std::snprintf(head, sizeof head, "S 05 %06d ", record);
        // The first 12 characters hold the scale and the record number with the blank behind it.
        // That much is checked for every line; the full text is compared just where a record gives
        // the one line that was written.
        EXPECT_EQ(lines[i].compare(0, 12, head), 0) << lines[i];
        if (c.linesPerRecord == 1) {
            EXPECT_EQ(lines[i] + "\r\n", PluLine(5, record, 100 + record));
        }
        joined += lines[i] + "\r\n";
    }
    // Keeps the cases honest: a read of 4096 bytes or less would not be the many kilobytes this
    // test is about.
    EXPECT_GT(joined.size(), 4096u);
    size_t needed = 0;
    std::vector<char> buf(joined.size() + 1);
    ASSERT_EQ(vand_read(scale.handle.h, "plr", 'S', 5, 0, c.last, c.selector, buf.data(), buf.size(), &needed),
              VAND_OK);
    // The sized read gives the same lines, now with their line ends and one closing zero byte.
    EXPECT_EQ(needed, joined.size() + 1);
    EXPECT_EQ(std::string(buf.data()), joined);
}

INSTANTIATE_TEST_SUITE_P(Links, GrowingRead, ::testing::ValuesIn(kGrowingReads),
                         [](const ::testing::TestParamInfo<GrowingReadCase>& i) { return std::string(i.param.name); });

TEST(VandApi, RoundTripOverAPty) {
    vandsim::Engine engine{{3}};
    vandsim::SimServer server{engine};
    vand_error err{};
    // The server is declared before the handle, so the handle is closed while the pty still has
    // its other end.
    Handle handle{vand_open_serial(server.startPty().c_str(), 115200, "8N1", &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    RoundTrip(handle.h, 3);
}

// Scales behind a simulated gateway box on a pty, and a handle open on it
// with short time-outs.
struct BoxedScales {
    // The opening error is kept as a member, so a test that finds a null handle can still print
    // the reason.
    explicit BoxedScales(std::vector<unsigned> scales) : engine(std::move(scales)) {
        handle.h = vand_open_gateway(server.startPty().c_str(), 115200, nullptr, &err);
        if (handle.h != nullptr) vand_set_timeouts(handle.h, 1000, 1);
    }
    // Declared in the order they depend on each other: the box uses the engine, the server serves
    // the box, and the handle, last, is closed first.
    vandsim::Engine engine;
    vandsim::GatewayBox box{engine};
    vandsim::SimServer server{box};
    vand_error err{};
    Handle handle;
};

TEST(VandApi, RoundTripThroughAGatewayBox) {
    BoxedScales boxed(std::vector<unsigned>{7});
    ASSERT_NE(boxed.handle.h, nullptr) << boxed.err.message;
    vandsim::Engine& engine = boxed.engine;
    Handle& handle = boxed.handle;
    EXPECT_EQ(vand_gateway_probe(handle.h), VAND_OK);
    RoundTrip(handle.h, 7);

    // The box's write ends early at a line too long for its frame; the
    // result and the report say why.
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

    // Record 12 is one the steps above have not touched.
    Utf8RoundTrip(handle.h, engine, 7, 12);
}

TEST(VandApi, ALineWhoseFieldDoesNotFitNeverReachesTheGatewayBox) {
    BoxedScales boxed(std::vector<unsigned>{7});
    ASSERT_NE(boxed.handle.h, nullptr) << boxed.err.message;
    vandsim::Engine& engine = boxed.engine;
    vandsim::SimServer& server = boxed.server;
    Handle& handle = boxed.handle;
    std::string bad = PluLine(7, 9, 1);
    // Same width of six characters, so nothing behind the price moves; the decimal point is the
    // one character that is no digit.
    bad.replace(41, 6, "0012.5");
    const std::string text = PluLine(7, 8, 1) + bad + PluLine(7, 10, 1);
    std::vector<vand_line_report> reports;
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 7, 8, 10, 0, text.c_str(), nullptr, &Collect, &reports),
              VAND_E_BAD_FIELD);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, VAND_LINE_SENT);
    EXPECT_EQ(reports[1].outcome, VAND_LINE_REFUSED);
    EXPECT_EQ(reports[1].code, VAND_E_BAD_FIELD);
    EXPECT_EQ(reports[2].outcome, VAND_LINE_NOT_TRIED);
    // Looks through all that reached the box, not just the records stored: a line sent and then
    // turned down by the scale would show here.
    for (const std::string& frame : server.frameLog()) EXPECT_EQ(frame.find("0012.5"), std::string::npos) << frame;
    EXPECT_TRUE(Stored(engine, 7, 8));
    EXPECT_FALSE(Stored(engine, 7, 9));
    EXPECT_FALSE(Stored(engine, 7, 10));
}

// Lines for another scale or outside the range go to the box, whose scale
// passes them over: they are reported skipped, as a Direct write reports
// them.
TEST(VandApi, GatewayLinesForAnotherCommandAreReportedSkipped) {
    BoxedScales boxed(std::vector<unsigned>{6, 7});
    ASSERT_NE(boxed.handle.h, nullptr) << boxed.err.message;
    vandsim::Engine& engine = boxed.engine;
    Handle& handle = boxed.handle;
    // In turn: a fitting line, one for scale 6, one for record 11 outside 8 to 10, and a fitting
    // line again. The last one shows that skipped lines do not stop the write.
    const std::string text = PluLine(7, 8, 1) + PluLine(6, 9, 1) + PluLine(7, 11, 1) + PluLine(7, 10, 1);
    std::vector<vand_line_report> reports;
    vand_write_summary summary{};
    EXPECT_EQ(vand_write(handle.h, "plw", 'S', 7, 8, 10, 0, text.c_str(), &summary, &Collect, &reports), VAND_OK);
    ASSERT_EQ(reports.size(), 4u);
    const vand_line_outcome expected[] = {VAND_LINE_SENT, VAND_LINE_SKIPPED, VAND_LINE_SKIPPED, VAND_LINE_SENT};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reports[i].outcome, expected[i]) << "line " << i;
    EXPECT_EQ(summary.sent, 2u);
    EXPECT_EQ(summary.skipped, 2u);
    EXPECT_TRUE(Stored(engine, 7, 8));
    // Scale 6 is simulated behind the same box, so a line that went to it by mistake would have a
    // place to be stored.
    EXPECT_FALSE(Stored(engine, 6, 9));
    EXPECT_FALSE(Stored(engine, 7, 11));
    EXPECT_TRUE(Stored(engine, 7, 10));
}

// Through a gateway box a line is reported sent on the box's one answer to
// its own frame only: an ACK that comes twice, late or in a run is no
// answer to the next line, and a NAK is a refusal. Whatever is reported
// sent, the scale holds; whatever was not tried, it does not.
TEST(VandApi, GatewayWriteReportsEachLineOnItsOwnAnswer) {
    BoxedScales boxed(std::vector<unsigned>{7});
    ASSERT_NE(boxed.handle.h, nullptr) << boxed.err.message;
    vandsim::Engine& engine = boxed.engine;
    vandsim::GatewayBox& box = boxed.box;
    Handle& handle = boxed.handle;
    using vandsim::FaultKind;
    const vand_line_outcome S = VAND_LINE_SENT, F = VAND_LINE_FAILED, N = VAND_LINE_NOT_TRIED;
    // Requests: 1 the write, 2 to 4 the lines of records 1 to 3, 5 the end.
    struct Row {
        // One write of three lines: the spoilt requests, the code the call must return, and the
        // outcome of each line.
        const char* name;
        std::vector<BoxSpoil> spoils;
        int result;
        std::vector<vand_line_outcome> outcomes;
    };
    // A spoil names the first and last request it covers, the fault and its value. Requests 3 to 6
    // are the line of record 2 sent four times, so refusing all four ends the write there: the
    // line before it stays sent, the one after it is not tried.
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
        // What the scale held before this write, kept to tell afterwards which records it changed.
        std::vector<std::vector<uint8_t>> before;
        for (unsigned k = 1; k <= 3; ++k) before.push_back(engine.record(7, 1, k));
        // Each row's prices are 10 above the last row's: record 1 gets 111, then 121. A line that
        // is stored therefore does change its record, even though every row writes the same three.
        price += 10;
        const std::string text = PluLines(7, 1, 3, price);
        SpoilNext(box, r.spoils);
        std::vector<vand_line_report> reports;
        EXPECT_EQ(vand_write(handle.h, "plw", 'S', 7, 1, 3, 0, text.c_str(), nullptr, &Collect, &reports), r.result);
        // The faults must go before the next row, whose request numbers start again with its own
        // write.
        box.clearFaults();
        ASSERT_EQ(reports.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(reports[i].outcome, r.outcomes[i]) << "line " << i;
            // A failed line is left unchecked on purpose: whether its record changed is not
            // promised. Sent must mean changed and not tried must mean unchanged.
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
    // Appends without a lock. That holds because each handle is used by one thread and has a
    // string of its own.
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
    // The UDP engine was built with scale 1 alone, while the lines for scale 2 belong on the pty.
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
    // The log is opened by a bare file name, so the test moves to a directory of its own first.
    // dir is declared before the handles and so outlives them.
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
    // Switches the log while both threads are in the middle of their round trips. The checks
    // inside RoundTrip show that their results do not suffer from it.
    for (int i = 0; i < 3; ++i) {
        vand_log_settings(0, 0, 0, 0);
        vand_log_settings(1, 1, 1, 1);
    }
    ta.join();
    tb.join();
    ASSERT_EQ(vand_log_settings(0, 0, 0, 0), VAND_OK);
    // Just the file's presence is checked: which lines it holds depends on how the switching fell
    // between the two threads.
    FILE* log = std::fopen("DezavOdod.log", "rb");
    ASSERT_NE(log, nullptr);
    std::fclose(log);
}

TEST(VandApi, SurveyAsAStructure) {
    vandsim::Engine engine{{1, 2}};
    PutConfiguration(engine, {1, 3, 83, "FIRST"});
    // A line end in a name stays within its scale's information line.
    PutConfiguration(engine, {2, 3, 5, "SEC\r\nOND"});
    vandsim::SimServer server{engine};
    vand_error err{};
    Handle handle{vand_open_udp("127.0.0.1", server.startUdp("127.0.0.1", 0), &err)};
    ASSERT_NE(handle.h, nullptr) << err.message;
    // A Direct link counts whole seconds: below one, a reply that crosses a
    // second's turn is missed on a busy machine.
    ASSERT_EQ(vand_set_timeouts(handle.h, 1000, 0), VAND_OK);
    vand_survey s{};
    ASSERT_EQ(vand_survey_line(handle.h, 3, &s), VAND_OK);
    // One character per address, beginning with address 0: nothing at 0, M at 1, S at 2 and
    // nothing at 3, which makes four for a survey up to 3.
    EXPECT_STREQ(s.kinds, "0MS0");
    EXPECT_EQ(s.kind_count, 4u);
    EXPECT_EQ(s.s_entry_line[3], 0);
    EXPECT_EQ(s.s_entry_line[0], -1);
    ASSERT_EQ(s.scale_count, 2u);
    EXPECT_EQ(s.scales[0].number, 1);
    EXPECT_EQ(s.scales[0].kind, 'M');
    // The carriage return and the line feed in the name each became a blank. info comes without a
    // line end, so one is added for the comparison.
    EXPECT_EQ(std::string(s.scales[1].info) + "\r\n", Info(2, "SEC  OND", 5));
    // The name's bytes as the survey takes them, Windows-1252 (É 0xC9), in UTF-8.
    PutConfiguration(engine, {2, 3, 5, "CAF\xC9"});
    ASSERT_EQ(vand_set_text_encoding(handle.h, VAND_TEXT_UTF8), VAND_OK);
    ASSERT_EQ(vand_survey_line(handle.h, 3, &s), VAND_OK);
    ASSERT_EQ(s.scale_count, 2u);
    EXPECT_EQ(std::string(s.scales[1].info) + "\r\n", Info(2, "CAF\xC3\x89", 5));
    ASSERT_EQ(vand_set_text_encoding(handle.h, VAND_TEXT_CP1252), VAND_OK);

    char kinds[8];
    size_t needed = 0;
    EXPECT_EQ(vand_line_test(handle.h, kinds, 2, &needed), VAND_E_BUFFER);
    // Four characters and the closing zero byte, told even though the buffer of 2 was refused.
    EXPECT_EQ(needed, 5u);
    // Both count three on the line: address 3 is polled and silent, 4 is not.
    ASSERT_EQ(vand_line_test(handle.h, kinds, sizeof kinds, &needed), VAND_OK);
    // The line test's text begins with address 1, not with 0 as the survey's does, so the same two
    // scales stand one place further left.
    EXPECT_STREQ(kinds, "MS00");
}

}  // namespace

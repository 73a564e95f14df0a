// SPDX-License-Identifier: MIT
// The Direct flows over a scripted scale: what is sent for which lines, what
// lands in the caller's buffer, and what the trace never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vanddll.h"
#include "direct/direct_codec.h"
#include "direct/direct_flows.h"
#include "direct/ethernet_exchange.h"
#include "direct_fixture.h"
#include "records/record_layout.h"

namespace {

// Record number of four digits, one hexadecimal field of two bytes at frame
// offset 9: lines read "S 05 0007 ABCD" and requests are 9 bytes long.
const LayoutEntry kEntries[] = {{FldHex, 0, 9, 2}, {FldEnd, 0, 0, 0}};
const RecordLayout kTestLayout{4, kEntries};

// Renders the text form the flows read and write: record 7 of scale 5 with ABCD gives "S 05 0007
// ABCD", 14 characters, and the line end. An empty end makes a last line closed by the terminator
// alone. The 64-byte buffer limits what can be built here, so longer lines are padded by the
// tests.
std::string Line(int scale, int record, const char* hex, const char* end = "\r\n") {
    char text[64];
    snprintf(text, sizeof text, "S %02d %04d %s%s", scale, record, hex, end);
    return text;
}

// Puts a scripted scale behind both links, so one Answer serves serial and Ethernet alike. A test
// fills cx through Read or Write, runs a flow, then checks the frames the fake recorded and the
// text in its buffer. Setting silent makes one record fail, which shows where a flow stops and
// what it keeps.
class FlowsTest : public DirectTest {
protected:
    void SetUp() override {
        DirectTest::SetUp();
        // The first time-out then ends an exchange, so a silent record shows up as one request and
        // result 3. This and the layout have to follow DirectTest::SetUp, which puts retries to 3
        // and clears cx.
        LinkSettings.retries = 0;
        cx.pLayout = &kTestLayout;
        // The scale answers every request; a read carries the record's low
        // byte and 0xAB as its data. Records in silent get no answer.
        serial.respond = [this](const Bytes& frame, int) { return Answer(frame); };
        // Silence has to be an empty list: a list holding an empty frame would queue a datagram of
        // zero bytes, which the exchange would receive.
        datagram.respond = [this](const Bytes& frame, int) {
            Bytes a = Answer(frame);
            return a.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{a};
        };
    }

    // Works on the unstuffed request, where the code is byte 2 and the record lies in bytes 4 and
    // 5, low byte first. ReplyFor repeats the file, record and selector of the request, so the
    // reply matches what the exchange waits for; only reads get data.
    Bytes Answer(const Bytes& frame) {
        Bytes req = Unstuff(frame);
        if (req.size() < 5) return {};
        if (req[2] == 'P' || req[2] == 'Q') {
            const int record = req[4] | (req[5] << 8);
            if (record == silent) return {};
        }
        Bytes data;
        if (req[2] == 'P') data = {req[4], 0xAB};
        return ReplyFor(frame, data).frame();
    }

    // Record numbers of the requests written, in order.
    std::vector<int> RecordsWritten() {
        std::vector<int> out;
        for (const Bytes& w : serial.writes) {
            Bytes req = Unstuff(w);
            out.push_back(req[4] | (req[5] << 8));
        }
        return out;
    }

    // Only fills in the context; the test runs the command. The flow appends to buffer, so it must
    // start as an empty string.
    void Read(int32_t file, int first, int last, char* buffer) {
        cx.cCmd = 'P';
        cx.nFile = file;
        cx.nFirst = first;
        cx.nLast = last;
        cx.pBuffer = buffer;
    }
    // The range 0 to 9999 takes in each four-digit record number, so the lines alone decide what
    // is sent. nRecLen 9 is the 7-byte header and the layout's two data bytes. The cast is needed
    // because pBuffer also serves as the output of reads.
    void Write(int32_t file, const char* text) {
        cx.cCmd = 'Q';
        cx.nFile = file;
        cx.nFirst = 0;
        cx.nLast = 9999;
        cx.nRecLen = 9;
        cx.pBuffer = const_cast<char*>(text);
    }

    // A record made of two frame bytes lies in 0 to 65535, so -1 matches none and the scale
    // answers them all.
    int silent = -1;
};

TEST_F(FlowsTest, ReadAppendsOneLinePerRecordUntilAFailure) {
    struct Row {
        const char* name;
        int first, last, silentRecord;
        int32_t result;
        std::vector<int> requests;
        std::string text;
    };
    // When 7 stays silent the read ends there: 8 and 9 are not asked for, result 3 is returned,
    // and the lines of 5 and 6 stay in the buffer.
    const Row rows[] = {
        {"one record, one exchange", 5, 5, -1, 0, {5}, Line(5, 5, "05AB")},
        {"time-out on 7 keeps 5 and 6", 5, 9, 7, 3, {5, 6, 7}, Line(5, 5, "05AB") + Line(5, 6, "06AB")},
        {"all five", 5, 9, -1, 0, {5, 6, 7, 8, 9},
         Line(5, 5, "05AB") + Line(5, 6, "06AB") + Line(5, 7, "07AB") + Line(5, 8, "08AB") + Line(5, 9, "09AB")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        serial.writes.clear();
        silent = r.silentRecord;
        char buffer[1024];
        memset(buffer, 0, sizeof buffer);
        Read(2, r.first, r.last, buffer);
        EXPECT_EQ(ExeReadDirectCommand(cx, serialLink), r.result);
        EXPECT_EQ(RecordsWritten(), r.requests);
        EXPECT_EQ(std::string(buffer), r.text);
    }
}

TEST_F(FlowsTest, SelectorTravelsOnlyForPluReads) {
    struct Row {
        int32_t file, extra;
        uint8_t selector;
    };
    // For file 1 the extra value 4 goes out as the selector; for file 2 the 9 is dropped, the
    // selector is 0 and nExtra itself ends up as 0.
    for (const Row& r : {Row{1, 4, 4}, Row{2, 9, 0}}) {
        SCOPED_TRACE(r.file);
        serial.writes.clear();
        char buffer[256] = {};
        Read(r.file, 1, 2, buffer);
        cx.nExtra = r.extra;
        // Cleared so that a selector seen on the wire can only come from nExtra.
        cx.nSelector = 0;
        ASSERT_EQ(ExeReadDirectCommand(cx, serialLink), 0);
        ASSERT_EQ(serial.writes.size(), 2u);
        for (const Bytes& w : serial.writes) EXPECT_EQ(Unstuff(w)[6], r.selector);
        EXPECT_EQ(cx.nExtra, r.file == 1 ? r.extra : 0);
    }
}

TEST_F(FlowsTest, WriteSendsOneRecordPerLine) {
    Trace();
    const std::string three = Line(5, 1, "0101") + Line(5, 2, "0202") + Line(5, 3, "0303");
    // A bare line has 14 characters, so 107 blanks bring it to 121 and the CR LF to 123, the
    // longest accepted; one more blank makes 124. The limit thus counts the line end.
    const std::string pad(121 - Line(5, 1, "0101", "").size(), ' ');
    const std::string line123 = Line(5, 1, "0101", "") + pad + "\r\n";
    const std::string line124 = Line(5, 1, "0101", "") + pad + " \r\n";
    std::string cut = Line(5, 2, "0202", "");
    // Removes three of the four digits and leaves "S 05 0002 0", too short for a two-byte field.
    cut = cut.substr(0, cut.size() - 3) + "\r\n";
    struct Row {
        const char* name;
        int32_t scale, file;
        std::string text;
        int silentRecord;
        int32_t result;
        std::vector<int> records;
        const char* traced;
    };
    // Two kinds of stop appear here. An empty line, or one of four characters with its line end,
    // ends the write with 0; a line that is too long, too short or has a bad field ends it with an
    // error. In both, records already sent stay sent and later lines are not sent. Positions in
    // the trace count from 0: in "S 05 0002 02X2" the X is character 12, and with 020202 the first
    // digit too many is character 14.
    const Row rows[] = {
        {"three lines", 5, 2, three, -1, 0, {1, 2, 3}, nullptr},
        {"second line empty stops", 5, 2, Line(5, 1, "0101") + "\r\n" + Line(5, 3, "0303"), -1, 0, {1}, nullptr},
        {"last line without line end", 5, 2, Line(5, 1, "0101") + Line(5, 2, "0202", ""), -1, 0, {1, 2}, nullptr},
        {"four-character line stops with 0", 5, 2, "S 0\n" + three, -1, 0, {}, nullptr},
        {"another scale's lines skipped", 4, 2, Line(3, 1, "0101") + Line(3, 2, "0202"), -1, 0, {}, nullptr},
        {"relw sends the first line only", 5, 20, three, -1, 0, {1}, nullptr},
        {"a failed record ends the write", 5, 2, three, 2, 3, {1, 2}, nullptr},
        {"CR without LF ends the line at the CR", 5, 2, Line(5, 1, "0101", "\r") + Line(5, 2, "0202", ""), -1, 0,
         {1, 2}, nullptr},
        {"CR LF lines, then lines with CR only", 5, 2,
         Line(5, 1, "0101") + Line(5, 2, "0202", "\r") + Line(5, 3, "0303", "\r"), -1, 0, {1, 2, 3}, nullptr},
        {"line of 123 characters is sent", 5, 2, line123, -1, 0, {1}, nullptr},
        {"line of 124 characters ends the command", 5, 2, line124 + three, -1, VANDDLL_E_LINE_TOO_LONG, {},
         "Line too long: 124 characters"},
        {"long line after a good one", 5, 2, Line(5, 1, "0101") + line124, -1, VANDDLL_E_LINE_TOO_LONG, {1},
         "Line too long: 124 characters"},
        {"long text without any line end", 5, 2, std::string(300, 'S'), -1, VANDDLL_E_LINE_TOO_LONG, {},
         "Line too long: 300 characters"},
        {"a line cut short stops the write there", 5, 2, Line(5, 1, "0101") + cut + Line(5, 3, "0303"), -1,
         VANDDLL_E_SHORT_LINE, {1}, "Line too short for its record"},
        {"a field that does not fit stops the write there", 5, 2,
         Line(5, 1, "0101") + Line(5, 2, "02X2") + Line(5, 3, "0303"), -1, VANDDLL_E_BAD_FIELD, {1},
         "Field does not fit at character 12"},
        {"so does a field wider than its width", 5, 2, Line(5, 1, "0101") + Line(5, 2, "020202"), -1,
         VANDDLL_E_BAD_FIELD, {1}, "Field does not fit at character 14"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearTrace();
        serial.writes.clear();
        silent = r.silentRecord;
        // Lines are matched against this scale: with 4, the lines for scale 3 are passed over and
        // the command still returns 0.
        cx.nScale = r.scale;
        // The text sits at the very end of its allocation, so reading past
        // its terminator would leave it (and show under the sanitizers).
        std::vector<char> text(r.text.begin(), r.text.end());
        text.push_back('\0');
        Write(r.file, text.data());
        EXPECT_EQ(ExeWriteDirectCommand(cx, serialLink), r.result);
        EXPECT_EQ(RecordsWritten(), r.records);
        for (const Bytes& w : serial.writes) {
            Bytes req = Unstuff(w);
            ASSERT_EQ(req.size(), 10u);  // 9 bytes and the checksum
            EXPECT_EQ(req[2], 'Q');
            EXPECT_EQ(req[7], req[4]);  // the data of line n is nn nn
            EXPECT_EQ(req[8], req[4]);
        }
        if (r.traced != nullptr) {
            const std::vector<std::string> lines = TextsOf("ExeWriteDi");
            EXPECT_NE(std::find(lines.begin(), lines.end(), r.traced), lines.end()) << r.traced;
        }
        // The closing line is expected on the error paths as well as on success.
        EXPECT_EQ(TextsOf("ExeWriteDi").back(), "Exit Write Command");
    }
    // A null text counts as nothing to write and gives 0, not an error.
    Write(2, nullptr);
    EXPECT_EQ(ExeWriteDirectCommand(cx, serialLink), 0);
}

TEST_F(FlowsTest, SpecialCommands) {
    struct Row {
        const char* name;
        int32_t code, extra;
        int silentRecord;  // 0: the special frame goes unanswered
        // Counts write calls from 1, so 2 lets the command out and fails its confirmation. A
        // failed write is not recorded, which is why that row lists one request.
        int failWriteCall;
        int32_t result;
        std::vector<Bytes> requests;  // without checksum
    };
    // Code J needs a second frame, j, once the scale has answered; code H ends after the first.
    // The first byte 0x85 is scale 5 with the top bit set, and the last is nExtra: 2, or 255 as
    // 0xFF. Silence gives 3 and no confirmation, while a confirmation that cannot be written gives
    // 8.
    const Row rows[] = {
        {"clrgt is confirmed with a j frame", 'J', 2, -1, 0, 0,
         {{0x85, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0x02}, {0x85, 0x00, 0x6A, 0x02}}},
        {"clrgt without a reply is not confirmed", 'J', 2, 0, 0, 3, {{0x85, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0x02}}},
        {"clrgt whose confirmation cannot be written", 'J', 2, -1, 2, 8,
         {{0x85, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0x02}}},
        {"bloq gets no confirmation", 'H', 255, -1, 0, 0, {{0x85, 0x00, 0x4A, 0xC1, 0x04, 0x00, 0xFF}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // failWriteCall is compared with a running count of calls, so each row needs a port whose
        // count starts at 0.
        serial = ScriptedSerial(clock);
        serial.failWriteCall = r.failWriteCall;
        serial.respond = [&](const Bytes& frame, int) {
            return r.silentRecord == 0 ? Bytes{} : ReplyFor(frame).frame();
        };
        // The confirmation rewrites cCmd, nFile and pLayout, as the checks at the end of the loop
        // show, so each row sets them again.
        cx.cCmd = 'J';
        cx.nFile = r.code;
        cx.nExtra = r.extra;
        cx.nRecLen = 9;
        cx.pLayout = &kTestLayout;
        EXPECT_EQ(ExeBDirectCommand(cx, serialLink), r.result);
        ASSERT_EQ(serial.writes.size(), r.requests.size());
        for (size_t i = 0; i < r.requests.size(); ++i) {
            Bytes req = Unstuff(serial.writes[i]);
            EXPECT_EQ(Bytes(req.begin(), req.end() - 1), r.requests[i]);
            EXPECT_EQ(req.back(), testwire::Checksum(r.requests[i]));
        }
        // Once the scale has answered, the context describes the j frame even if its write then
        // fails: command and file are j, the layout is gone and nRecLen keeps its 9.
        if (r.code == 'J' && r.silentRecord != 0) {
            EXPECT_EQ(cx.cCmd, 'j');
            EXPECT_EQ(cx.nFile, 'j');
            EXPECT_EQ(cx.nRecLen, 9);
            EXPECT_EQ(cx.pLayout, nullptr);
        }
    }
}

// A PLU line in its selector form carries the sub-record it writes; one that
// does not fit the selector byte would overwrite another.
TEST_F(FlowsTest, PluSelectorBeyondItsByteStopsTheWrite) {
    const std::string tail = " APPLES                   001250 05 00000199 2 1 1 1\r\n";
    struct Row {
        const char* selector;
        int32_t result;
        int sent;
    } const rows[] = {{"255", 0, 1}, {"300", VANDDLL_E_RANGE, 0}, {"-1", VANDDLL_E_RANGE, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.selector);
        serial.writes.clear();
        // In one byte 300 would become 300 - 256 = 44 and -1 would become 255, both selectors of
        // other sub-records. They are refused before a frame is written, and 255 is the largest
        // that passes.
        const std::string text = std::string("S 05 000010 9 ") + r.selector + tail;
        Write(1, text.c_str());
        // Has to come after Write, which sets nRecLen to 9 for the small test layout; this line
        // needs the real layout of file 1.
        cx.pLayout = FindRecordLayout(1);
        cx.nRecLen = 39;
        EXPECT_EQ(ExeWriteDirectCommand(cx, serialLink), r.result);
        ASSERT_EQ(serial.writes.size(), static_cast<size_t>(r.sent));
        if (r.sent == 1) {
            const Bytes body = testwire::Body(serial.writes[0]);
            EXPECT_EQ(body[6], 255);
            // The fields follow the selector's digits.
            EXPECT_EQ(std::string(body.begin() + 7, body.begin() + 13), "APPLES");
            EXPECT_EQ(body[33], 0x50);
        }
    }
}

TEST_F(FlowsTest, EthernetInUseTakesTheSocket) {
    char buffer[256] = {};
    Read(2, 5, 5, buffer);
    // The link passed in decides the transport: the flow is the same one used over serial, and the
    // serial port must stay untouched.
    EXPECT_EQ(ExeReadDirectCommand(cx, udpLink), 0);
    EXPECT_EQ(serial.writes.size(), 0u);
    ASSERT_EQ(datagram.sends.size(), 1u);
    EXPECT_EQ(std::string(buffer), Line(5, 5, "05AB"));

    // The frame without answer is one datagram, and nothing is read.
    datagram = ScriptedDatagram(clock);
    cx.cCmd = 'j';
    cx.nFile = 'j';
    cx.nExtra = 2;
    EXPECT_EQ(ExeBDirectNoAnswer(cx, udpLink), 0);
    ASSERT_EQ(datagram.sends.size(), 1u);
    // In hexadecimal 85 + 00 + 6A + 02 gives F1, and the checksum 0F brings the sum to 100, zero
    // in its low byte.
    EXPECT_EQ(Unstuff(datagram.sends[0]), (Bytes{0x85, 0x00, 0x6A, 0x02, 0x0F}));
    // polls counts calls of receive, so 0 means that not even stale datagrams are drained here.
    EXPECT_EQ(datagram.polls, 0);
    // The fake would accept a second attempt, so result 8 shows that one failed send is enough to
    // end the command.
    datagram.failSends = 1;
    EXPECT_EQ(ExeBDirectNoAnswer(cx, udpLink), 8);
}

TEST_F(FlowsTest, LabelAndBitmapWrites) {
    struct Row {
        int32_t file;
        // Seven bytes of header, the data and one checksum byte: 7 + 32 + 1 = 40 for file 47, 7 +
        // 24 + 1 = 32 for files 38 and 39.
        size_t requestLength;  // before stuffing, checksum included
        size_t dataLength;
    };
    uint8_t record[32];
    // Each byte has its own value, 0x20 to 0x3F, so data taken from a wrong offset cannot match;
    // files 38 and 39 must take the first 24.
    for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(0x20 + i);
    for (const Row& r : {Row{47, 40, 32}, Row{38, 32, 24}, Row{39, 32, 24}}) {
        SCOPED_TRACE(r.file);
        serial.writes.clear();
        cx.g_RecLo = 99;  // a record header of an earlier command
        cx.cCmd = 'X';
        cx.nFile = r.file;
        cx.nFirst = 2;
        cx.nSelector = r.file == 47 ? 3 : 0;
        cx.pBuffer = reinterpret_cast<char*>(record);
        // The reply carries record 2: it is checked against this request.
        EXPECT_EQ(ExeLDirectWriteCommand(cx, serialLink), 0);
        ASSERT_EQ(serial.writes.size(), 1u);
        Bytes req = Unstuff(serial.writes[0]);
        ASSERT_EQ(req.size(), r.requestLength);
        // The caller's X goes out as Q, the same code as a record write.
        EXPECT_EQ(req[2], 'Q');
        EXPECT_EQ(req[4], 2);
        EXPECT_EQ(Bytes(req.begin() + 7, req.begin() + 7 + static_cast<long>(r.dataLength)),
                  Bytes(record, record + r.dataLength));
    }
    serial.writes.clear();
    // The context is still that of file 39 from the last row, so a null buffer has to yield a
    // record of 24 zero bytes.
    cx.pBuffer = nullptr;
    EXPECT_EQ(ExeLDirectWriteCommand(cx, serialLink), 0);
    Bytes req = Unstuff(serial.writes.at(0));
    EXPECT_EQ(Bytes(req.begin() + 7, req.end() - 1), Bytes(24, 0));
}

TEST_F(FlowsTest, LabelReadTranslatesTheReply) {
    // The bytes 0x47 0x11 pass through the test layout's two-byte hexadecimal field and come out
    // as 4711. The command W itself is sent as P, like a record read.
    serial.respond = [](const Bytes& frame, int) { return ReplyFor(frame, {0x47, 0x11}).frame(); };
    char buffer[256] = {};
    cx.cCmd = 'W';
    cx.nFile = 47;
    cx.nFirst = 2;
    cx.nSelector = 1;
    cx.pBuffer = buffer;
    EXPECT_EQ(ExeLDirectLabelrCommand(cx, serialLink), 0);
    EXPECT_EQ(std::string(buffer), Line(5, 2, "4711"));
    EXPECT_EQ(Unstuff(serial.writes.at(0))[2], 'P');
}

// pass: the password bytes (and the checksum that betrays them) never reach
// the trace; the wire carries them unchanged.
class PasswordTest : public FlowsTest {
protected:
    // The digits are packed two to a byte, so 123456 travels as 12 34 56. The context points at
    // the fixture's own array, which therefore has to outlive the command.
    void Pass() {
        cx.cCmd = 'J';
        cx.nFile = 'O';
        cx.nRecLen = 32;
        cx.pLayout = nullptr;
        cx.pBuffer = password_;
    }
    // The scale's answer to pass: its own echo, then a reply that quotes the
    // three packed bytes.
    static Bytes Echoed(const Bytes& frame) {
        // Record 0x5634 goes out low byte first as 34 56, right behind file 0x12, so the reply has
        // 12 34 56 at the same offsets as the request.
        Reply r;
        r.code = 'o';
        r.file = 0x12;
        r.record = 0x5634;
        return Concat({frame, r.frame()});
    }
    // None of the lines may show a password byte or the request's checksum.
    void ExpectNothingSecret() {
        int masked = 0;
        for (const TracedLine& l : Lines()) {
            // Pairs are searched because a lone 12 or 34 can turn up in unrelated text; 90 is the
            // checksum. The last string looks for the raw bytes.
            for (const char* secret : {"12 34", "34 56", "56 90", "Caracter Rebut 12", "Caracter Rebut 34",
                                       "Caracter Rebut 56", "Caracter Rebut 90", "\x12\x34\x56"}) {
                EXPECT_EQ(l.text.find(secret), std::string::npos) << l.function << ": " << l.text;
            }
            if (l.text.find("**") != std::string::npos) ++masked;
        }
        // Without this check an empty trace would pass.
        EXPECT_GT(masked, 0);
    }
    // In hexadecimal 85 + 00 + 4F + 12 + 34 + 56 gives 170, and the checksum 90 makes it 200, zero
    // in its low byte. With the other bytes known, the checksum would give away the sum of the
    // three packed ones.
    const Bytes kWire{0x7C, 0x7C, 0x85, 0x00, 0x4F, 0x12, 0x34, 0x56, 0x90, 0x7D};
    char password_[7] = "123456";
};

TEST_F(PasswordTest, SerialTraceMasksThePassword) {
    Trace();
    serial.respond = [](const Bytes& frame, int) { return Echoed(frame); };
    Pass();
    ASSERT_EQ(ExeBDirectCommand(cx, serialLink), 0);
    ASSERT_EQ(serial.writes.size(), 1u);
    EXPECT_EQ(serial.writes[0], kWire);

    const std::string frame = "[STXL] [STXL] 85 00 4f ** ** ** ** [ETXL] ";
    EXPECT_EQ(TextsOf("ExeBDirect").at(0), "85 00 4f ** ** ** ");
    EXPECT_EQ(TextsOf("DoCmd").at(0), frame);
    EXPECT_EQ(TextsOf("wridir").at(0), frame);
    std::vector<std::string> chars = TextsOf("Read carac");
    // The first ten characters read are the echo of the 10-byte request, and the iterators below
    // reach that far. Four are masked: the three password bytes and the checksum.
    ASSERT_GE(chars.size(), 10u);
    const std::vector<std::string> echo(chars.begin(), chars.begin() + 10);
    const std::vector<std::string> expected = {
        "Caracter Rebut 7c", "Caracter Rebut 7c", "Caracter Rebut 85", "Caracter Rebut 00", "Caracter Rebut 4f",
        "Caracter Rebut **", "Caracter Rebut **", "Caracter Rebut **", "Caracter Rebut **", "Caracter Rebut 7d"};
    EXPECT_EQ(echo, expected);
    ExpectNothingSecret();
}

TEST_F(PasswordTest, LateEchoSeenByAnotherCommandIsMasked) {
    Trace();
    // A read that first receives the echo of an earlier pass.
    serial.respond = [this](const Bytes& frame, int) { return Concat({kWire, Answer(frame)}); };
    char buffer[256] = {};
    Read(2, 5, 5, buffer);
    // The command running is a plain read, so the masking has to follow from the bytes received,
    // not from the command in hand. The echo must also not be taken for the reply, or the read
    // would fail.
    ASSERT_EQ(ExeReadDirectCommand(cx, serialLink), 0);
    ExpectNothingSecret();
}

TEST_F(PasswordTest, LateEchoOverEthernetIsMasked) {
    Trace();
    // A read of file 18, record 0x34: a late answer to pass matches its file
    // and record bytes and fails only on the selector, whose line quotes the
    // frame.
    Reply late;
    late.code = 'o';
    late.file = 0x12;
    late.record = 0x34;
    late.selector = 0x77;
    const Bytes lateFrame = late.frame();
    // The late frame stands first in the queue, so it is received and refused before the right
    // answer ends the read.
    datagram.respond = [&](const Bytes& frame, int) { return std::vector<Bytes>{lateFrame, Answer(frame)}; };
    char buffer[256] = {};
    Read(18, 0x34, 0x34, buffer);
    ASSERT_EQ(ExeReadDirectCommand(cx, udpLink), 0);
    char expected[96];
    // After two bars come destination, origin, code, file and two record bytes, so index 8 is the
    // selector, 9 the checksum and 10 the brace, 0x7D or 125. The mask covers the four bytes after
    // the code, indexes 5 to 8, which leaves the checksum of this longer frame readable.
    snprintf(expected, sizeof expected, "El valor de localbuftrans[8][9][10]=** %d 125", lateFrame[9]);
    EXPECT_EQ(TextsOf("localbuftr").at(0), expected);
    snprintf(expected, sizeof expected, "[STXL] [STXL] 00 05 6f ** ** ** ** %02x [ETXL] ", lateFrame[9]);
    EXPECT_EQ(TextsOf("ReceiveSoc").at(0), expected);
}

// Stray bytes with a bar among them ahead of the reply datagram: the mask
// follows the frame where the collector finds it, after two bars.
TEST_F(PasswordTest, StrayBytesBeforeTheDatagramMoveNoMask) {
    Trace();
    LinkSettings.retries = 2;
    datagram.respond = [](const Bytes& frame, int k) {
        const Bytes both = Echoed(frame);
        // Echoed returns request and reply in one piece; cutting at the request's length leaves
        // the reply.
        const Bytes reply(both.begin() + static_cast<long>(frame.size()), both.end());
        if (k > 0) return std::vector<Bytes>{reply};
        // The first bar is followed by 0x41 and so starts no frame; a mask counted from it would
        // land on the wrong bytes. From the second send on the reply comes without stray bytes.
        return std::vector<Bytes>{Concat({{0x41, 0x7C, 0x41, 0xFF}, reply})};
    };
    Pass();
    EXPECT_EQ(ExeBDirectCommand(cx, udpLink), 0);
    const std::vector<std::string> received = TextsOf("ReceiveSoc");
    ASSERT_GE(received.size(), 1u);
    // rfind limited to position 0 is a test for a prefix. The stray bytes other than the bar are
    // masked as well, and the real frame is shown up to its code, then masked for four bytes.
    EXPECT_EQ(received[0].rfind("** [STXL] ** ** [STXL] [STXL] 00 05 6f ** ** ** ** ", 0), 0u) << received[0];
    ExpectNothingSecret();
}

TEST_F(PasswordTest, EthernetTraceMasksThePassword) {
    Trace();
    datagram.queue(kWire);  // a stale echo, drained before the send
    datagram.respond = [](const Bytes& frame, int) {
        Bytes both = Echoed(frame);
        Bytes echo(both.begin(), both.begin() + static_cast<long>(frame.size()));
        Bytes reply(both.begin() + static_cast<long>(frame.size()), both.end());
        return std::vector<Bytes>{echo, reply};
    };
    Pass();
    ASSERT_EQ(ExeBDirectCommand(cx, udpLink), 0);
    // Echo and reply arrive as two datagrams, and the exchange has to pass over the echo without
    // repeating the request, hence a single send.
    ASSERT_EQ(datagram.sends.size(), 1u);
    EXPECT_EQ(datagram.sends[0], kWire);
    EXPECT_EQ(TextsOf("SendToSock").at(0), "[STXL] [STXL] 85 00 4f ** ** ** ** [ETXL] ");
    EXPECT_EQ(TextsOf("ReceiveSoc").at(0), "[STXL] [STXL] 85 00 4f ** ** ** ** [ETXL] ");
    ExpectNothingSecret();
}

}  // namespace

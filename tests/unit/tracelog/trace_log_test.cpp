// SPDX-License-Identifier: MIT
// The trace log reader on lines as the library writes them: a serial read
// with a refusal and a repeat, lines of other programs, a cut log, and the
// same log fed in pieces of every size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_log.h"

using namespace tracelog;

namespace {

// A record read of PLU 2 that the scale first refuses, then answers; the
// lines as a serial link with every flag on writes them.
const char kRefusedThenRead[] =
    "0001:23:59:59,990| I|0|Establecer|      Open Device at COM3 (115200 N,8,1) - Direct\r\n"
    "0002:23:59:59,991| I|6|ExeCmdDire|PLR S 5 2 2 0\r\n"
    "0003:23:59:59,991|IR|5|ExeReadDir| 85 00 50 01 02 00 00 \r\n"
    "0004:23:59:59,991|IS|4|DoCmd     |  [STXL] [STXL] 85 00 50 01 02 00 00 28 [ETXL] \r\n"
    "0005:23:59:59,991| E|2|wridir    |    [STXL] [STXL] 85 00 50 01 02 00 00 28 [ETXL] \r\n"
    "0006:23:59:59,991|IS|2|wridir    |    Transfer Complete\r\n"
    "0007:23:59:59,995|IS|2|Read carac|    Caracter Rebut 7c\r\n"
    "0008:23:59:59,995|IS|2|Read carac|    Caracter Rebut 7c\r\n"
    "0009:23:59:59,995|IS|2|Read carac|    Caracter Rebut 00\r\n"
    "0010:23:59:59,995|IS|2|Read carac|    Caracter Rebut 05\r\n"
    "0011:23:59:59,995|IS|2|Read carac|    Caracter Rebut 15\r\n"
    "0012:23:59:59,995|IS|2|Read carac|    Caracter Rebut ee\r\n"
    "0013:23:59:59,995|IS|2|Read carac|    Caracter Rebut 02\r\n"
    "0014:23:59:59,995|IS|2|Read carac|    Caracter Rebut 00\r\n"
    "0015:23:59:59,995|IS|2|Read carac|    Caracter Rebut 00\r\n"
    "0016:23:59:59,995|IS|2|Read carac|    Caracter Rebut f6\r\n"
    "0017:23:59:59,995|IS|2|Read carac|    Caracter Rebut 7d\r\n"
    "0018:23:59:59,995|IR|1|VerifyDire|     Valor de quants 10\r\n"
    "0019:23:59:59,995| E|1|VerifyDire|     Request NACK\r\n"
    "a line some other program wrote\r\n"
    "0020:23:59:59,996| E|2|wridir    |    [STXL] [STXL] 85 00 50 01 02 00 00 28 [ETXL] \r\n"
    "0021:23:59:59,996|IS|2|wridir    |    Transfer Complete\r\n"
    "0022:00:00:00,030|IS|2|Read carac|    Caracter Rebut 7c\r\n"
    "0023:00:00:00,030|IS|2|Read carac|    Caracter Rebut 7c\r\n"
    "0024:00:00:00,030|IS|2|Read carac|    Caracter Rebut 00\r\n"
    "0025:00:00:00,030|IS|2|Read carac|    Caracter Rebut 05\r\n"
    "0026:00:00:00,030|IS|2|Read carac|    Caracter Rebut 70\r\n"
    "0027:00:00:00,031|IS|2|Read carac|    Caracter Rebut 7e\r\n"
    "0028:00:00:00,031|IS|2|Read carac|    Caracter Rebut 03\r\n"
    "0029:00:00:00,031|IS|2|Read carac|    Caracter Rebut 7d\r\n"
    "0030:00:00:00,031|IR|1|VerifyDire|     Valor de quants 7\r\n"
    "0031:00:00:00,031|IS|4|DoCmd     |  Exit Operate\r\n"
    "0032:00:00:00,031|IR|4|TraduccioB|  S 05 000002 1 0 PEARS                    002390 05 00000201 0 0 0 0\r\n"
    "0033:00:00:00,031|IR|5|ExeReadDir| Exit Read Command\r\n"
    "0034:00:00:00,032| I|6|ExeCmd    |Exit ExeCmd with code 0\r\n"
    "\x01\x02 binary noise \xff\r\n"
    "0035:00:00:00,040| I|6|ExeCmdDire|PASS S 5 \r\n"
    "0036:00:00:00,040|IR|5|ExeBDirect| 85 00 4f ** ** ** \r\n"
    "0037:00:00:00,040| E|2|wridir    |    [STXL] [STXL] 85 00 4f ** ** ** ** [ETXL] \r\n"
    "0038:00:00:00,040|IS|2|wridir    |    Transfer Complete\r\n"
    "0039:00:00:01,041|IS|2|Num Timeou|    Num. Timeouts:0 Estat: 0 Char: ffffffff -1 \xff Ncars: 0\r\n"
    "0040:00:00:01,041| E|2|wridir    |    [STXL] [STXL] 85 00 4f ** ** ** ** [ETXL] \r\n"
    "0041:00:00:01,041|IS|2|wridir    |    Transfer Complete\r\n"
    "0042:00:00:02,042|IS|2|Num Timeou|    Num. Timeouts:1 Estat: 0 Char: ffffffff -1 \xff Ncars: 0\r\n"
    "0043:00:00:02,042|IR|2|wridir    |    Time Out\r\n"
    "0044:00:00:02,042|IS|4|DoCmd     |  Exit Operate\r\n"
    "0045:00:00:02,042|IR|5|ExeBDirect| Exit Especial Command\r\n"
    "0046:00:00:02,042| I|6|ExeCmd    |Exit ExeCmd with code 3\r\n"
    "0047:00:00:02,050| I|6|ExeCmdDire|PLR S 5 7 9 0\r\n"
    "0048:00:00:02,050|IR|5|ExeReadDir| 85 00 50 01 07 00 00 \r\n"
    "0049:00:00:02,050|IS|4|DoCmd     |  [STXL] [STX";  // cut in the middle of a line

// Writes a frame as two hex digits and a space for each byte, with "** " for a byte the log
// masked, so that a whole frame compares as one string. It relies on hidden having an entry for
// each byte.
std::string Hex(const Frame& f) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < f.size(); ++i) {
        if (f.hidden[i]) {
            s += "** ";
            continue;
        }
        // Two digits, the space and the terminator fill b exactly. Without the cast, a signed char
        // of 0x85 would widen to ffffff85 and be cut to "fff".
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(f.bytes[i]));
        s += b;
    }
    return s;
}

}  // namespace

TEST(TraceLogSplit, FieldsOfALine) {
    TraceLine l;
    // Of the two marker characters the second is the kind: "DS" gives 'S'. The padding before the
    // text is dropped.
    ASSERT_TRUE(SplitTraceLine("0042:09:05:03,007|DS|1|EscribirCa|     [STX]A[ETX]", &l));
    EXPECT_EQ(l.number, 42u);
    // The time is held in milliseconds since midnight, here 32703007.
    EXPECT_EQ(l.timeOfDayMs, ((9 * 60 + 5) * 60 + 3) * 1000 + 7);
    EXPECT_EQ(l.kind, 'S');
    EXPECT_EQ(l.level, 1);
    EXPECT_EQ(l.function, "EscribirCa");
    EXPECT_EQ(l.text, "[STX]A[ETX]");
    // The number is padded to four digits but may grow beyond them. The spaces that fill up the
    // function column are removed.
    ASSERT_TRUE(SplitTraceLine("10000:09:05:03,010| I|6|ExeCmd    |Exit ExeCmd with code 0", &l));
    EXPECT_EQ(l.number, 10000u);
    EXPECT_EQ(l.function, "ExeCmd");
    EXPECT_EQ(l.text, "Exit ExeCmd with code 0");
    // Not the library's: a short number, an unknown marker, a time out of range, a missing field.
    for (const char* other : {"042:09:05:03,007|DS|1|EscribirCa|     x", "0042:09:05:03,007|XX|1|EscribirCa|     x",
                              "0042:25:05:03,007|DS|1|EscribirCa|     x", "0042:09:05:03,007|DS|1|EscribirCa"})
        EXPECT_FALSE(SplitTraceLine(other, &l)) << other;
}

TEST(TraceLogSplit, RenderingsBackToBytes) {
    // The names turn back into the bytes they stand for: [STXL] is 7c, [XDLE] 7e and [ETXL] 7d. A
    // masked byte keeps its place in the frame without a value.
    EXPECT_EQ(Hex(DecodeDirectBytes("[STXL] [STXL] 85 00 [XDLE] 01 ** [ETXL] ")), "7c 7c 85 00 7e 01 ** 7d ");
    // Three dots at the end are the mark of a shortened rendering, which the frame has to report.
    EXPECT_TRUE(DecodeDirectBytes("7c 7c 85 ...").cut);
    // Gateway text has no separators: a bracketed name is one byte, and any other character stands
    // for its own code, so "S 05" is 53 20 30 35.
    EXPECT_EQ(Hex(DecodeGatewayBytes("[ACK][STX]S 05[CR][LF]81[ETX]")),
              "06 02 53 20 30 35 0d 0a 38 31 03 ");
}

TEST(TraceLogReader, ExchangesRetriesAndMaskedPassword) {
    Stats stats;
    // The length is passed explicitly, less the literal's terminator.
    const std::vector<Exchange> all = ReadAll(std::string(kRefusedThenRead, sizeof kRefusedThenRead - 1), &stats);
    // One exchange for each ExeCmdDire line: the record read, the password command and the read
    // that is cut off.
    ASSERT_EQ(all.size(), 3u);

    const Exchange& read = all[0];
    EXPECT_EQ(read.link, Link::Serial);
    // Taken from the "Open Device at" line, without those words and without the " - Direct"
    // ending.
    EXPECT_EQ(read.address, "COM3 (115200 N,8,1)");
    EXPECT_EQ(read.operation, "PLR");
    EXPECT_EQ(read.mode, 'S');
    EXPECT_EQ(read.scale, 5);
    // Scale, first and last come from the command line "PLR S 5 2 2 0".
    EXPECT_EQ(read.first, 2);
    EXPECT_EQ(read.last, 2);
    // The file comes from the request header 85 00 50 01 02 00 00, where 01 is the file, the 50
    // before it the letter 'P' and the 02 after it the record.
    EXPECT_EQ(read.file, 1);
    EXPECT_EQ(read.result, 0);
    EXPECT_TRUE(read.complete);
    // The repeat after the refusal is a second attempt at the same request, not a request of its
    // own.
    ASSERT_EQ(read.requests.size(), 1u);
    const Request& r = read.requests[0];
    EXPECT_EQ(r.letter, 'P');
    EXPECT_EQ(r.record, 2);
    ASSERT_EQ(r.attempts.size(), 2u);
    EXPECT_EQ(Hex(r.attempts[1].frame), "7c 7c 85 00 50 01 02 00 00 28 7d ");
    ASSERT_EQ(r.attempts[0].replies.size(), 1u);
    // The reply carries 0x15, and the log follows it with the "Request NACK" line.
    EXPECT_EQ(r.attempts[0].replies[0].verdict, "refused (NACK)");
    // Sent at 59,991 and answered at 59,995.
    EXPECT_EQ(r.attempts[0].replies[0].delayMs, 4);
    // The reply after midnight is 34 ms after its send, not a day before.
    ASSERT_EQ(r.attempts[1].replies.size(), 1u);
    // From 23:59:59,996 there are 4 ms to midnight, and the first byte of the reply is logged at
    // 00:00:00,030. The delay runs to that first byte, not to the last one at 00,031.
    EXPECT_EQ(r.attempts[1].replies[0].delayMs, 34);
    // Put together from eight "Caracter Rebut" lines, one byte each.
    EXPECT_EQ(Hex(r.attempts[1].replies[0].frame), "7c 7c 00 05 70 7e 03 7d ");
    EXPECT_EQ(r.attempts[1].replies[0].verdict, "valid");
    // Counts the sends after the first one.
    EXPECT_EQ(read.retries, 1);
    EXPECT_EQ(read.nacks, 1);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], "S 05 000002 1 0 PEARS                    002390 05 00000201 0 0 0 0");
    // Times go on counting past midnight instead of starting again at 0, so the end of an exchange
    // stays later than its start.
    EXPECT_EQ(TimeText(read.endMs), "24:00:00,032");

    const Exchange& pass = all[1];
    EXPECT_EQ(pass.operation, "PASS");
    EXPECT_EQ(pass.result, 3);
    EXPECT_STREQ(ResultText(pass.result), "no reply from the scale (time-outs exceeded the retries), or the port purge failed");
    ASSERT_EQ(pass.requests.size(), 1u);
    // 0x4f in the header is the letter 'O'.
    EXPECT_EQ(pass.requests[0].letter, 'O');
    // The masked password bytes stay in the header as hidden entries, so its length is still
    // right.
    EXPECT_EQ(Hex(pass.requests[0].header), "85 00 4f ** ** ** ");
    EXPECT_EQ(pass.requests[0].attempts.size(), 2u);
    // One for each "Num. Timeouts" line. The "Time Out" line that closes the command adds no
    // third.
    EXPECT_EQ(pass.timeouts, 2);

    // The cut command: what it logged, with no result.
    const Exchange& cut = all[2];
    EXPECT_FALSE(cut.complete);
    // No "Exit ExeCmd with code" line was reached, so there is no code to report, which differs
    // from a result of 0.
    EXPECT_EQ(cut.result, kNoCode);
    ASSERT_EQ(cut.requests.size(), 1u);
    // The header line came through whole before the cut, so the record is known although the frame
    // line after it is not complete.
    EXPECT_EQ(cut.requests[0].record, 7);

    // The line of another program and the binary noise. The unfinished last line is counted under
    // cutLines instead.
    EXPECT_EQ(stats.foreignLines, 2u);
    EXPECT_EQ(stats.cutLines, 1u);
    EXPECT_EQ(stats.exchanges, 3u);
}

TEST(TraceLogReader, PiecesOfAnySizeReadAlike) {
    const std::string log(kRefusedThenRead, sizeof kRefusedThenRead - 1);
    const std::vector<Exchange> whole = ReadAll(log);
    // A size of 1 splits every line, even between CR and LF, while 1000 puts several lines into
    // one piece.
    for (size_t piece : {1u, 7u, 64u, 1000u}) {
        std::vector<Exchange> got;
        // The reader hands over each exchange through this callback, which copies it into got.
        Reader reader([&](const Exchange& e) { got.push_back(e); });
        for (size_t at = 0; at < log.size(); at += piece)
            reader.feed(log.data() + at, std::min(piece, log.size() - at));
        // The last command has no exit line to close it, so the end of input has to be announced
        // before the counts can match.
        reader.finish();
        ASSERT_EQ(got.size(), whole.size()) << piece;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].requests.size(), whole[i].requests.size()) << piece;
            EXPECT_EQ(got[i].records, whole[i].records) << piece;
            EXPECT_EQ(got[i].retries, whole[i].retries) << piece;
        }
        // A line split over two pieces must not be taken for two foreign ones.
        EXPECT_EQ(reader.stats().foreignLines, 2u) << piece;
    }
}

TEST(TraceLogReader, LimitsHoldOnEndlessInput) {
    // Small limits let a short input reach them; the fields not set here keep their defaults.
    Limits limits;
    limits.maxLine = 256;
    limits.maxAttempts = 3;
    std::string log = "0001:10:00:00,000| I|6|ExeCmdDire|PLR S 5 1 1 0\r\n"
                      "0002:10:00:00,000|IR|5|ExeReadDir| 85 00 50 01 01 00 00 \r\n";
    for (int i = 0; i < 50; ++i)
        log += "0003:10:00:00,000| E|2|wridir    |    [STXL] [STXL] 85 00 50 01 01 00 00 29 [ETXL] \r\n";
    // Far over the 256 allowed for a line, and not a trace line either, so it counts once as long
    // and once as foreign.
    log += std::string(10000, 'x') + "\r\n";
    Stats stats;
    const std::vector<Exchange> all = ReadAll(log, &stats, limits);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].requests.size(), 1u);
    EXPECT_EQ(all[0].requests[0].attempts.size(), 3u);
    // Of the 50 sends 3 are kept and 47 only counted.
    EXPECT_EQ(all[0].requests[0].droppedAttempts, 47u);
    // Retries include the dropped attempts: 50 sends are 49 retries.
    EXPECT_EQ(all[0].retries, 49);
    EXPECT_EQ(stats.longLines, 1u);
    EXPECT_EQ(stats.foreignLines, 1u);
}

// With the errors and data flags off the sends show only as "Transfer
// Complete": each is a send of the frame DoCmd built.
TEST(TraceLogReader, SendsOfALogWithoutItsFrameLines) {
    const char log[] =
        "0001:10:00:00,000| I|6|ExeCmdDire|FAMR S 5 0 0\r\n"
        "0002:10:00:00,000|IR|5|ExeReadDir| 85 00 50 02 00 00 00 \r\n"
        "0003:10:00:00,000|IS|4|DoCmd     |  [STXL] [STXL] 85 00 50 02 00 00 00 29 [ETXL] \r\n"
        "0004:10:00:00,001|IS|2|wridir    |    Transfer Complete\r\n"
        "0005:10:00:01,001|IS|2|Num Timeou|    Num. Timeouts:0 Estat: 0 Char: ffffffff -1 \xff Ncars: 0\r\n"
        "0006:10:00:01,001|IS|2|wridir    |    Transfer Complete\r\n"
        "0007:10:00:02,002|IS|2|Num Timeou|    Num. Timeouts:1 Estat: 0 Char: ffffffff -1 \xff Ncars: 0\r\n"
        "0008:10:00:02,002|IR|2|wridir    |    Time Out\r\n"
        "0009:10:00:02,002|IS|4|DoCmd     |  Exit Operate\r\n"
        "0010:10:00:02,002| I|6|ExeCmd    |Exit ExeCmd with code 3\r\n";
    const std::vector<Exchange> all = ReadAll(log);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].requests.size(), 1u);
    const Request& r = all[0].requests[0];
    // The header 85 00 50 02 00 00 00 names file 02.
    EXPECT_EQ(r.file, 2);
    ASSERT_EQ(r.attempts.size(), 2u);
    for (const Attempt& a : r.attempts) {
        // Both attempts take the frame from the single DoCmd line, since no wridir line shows one.
        EXPECT_EQ(Hex(a.frame), "7c 7c 85 00 50 02 00 00 00 29 7d ");
        // Each send is followed by its own "Num. Timeouts" line, which marks that attempt.
        EXPECT_TRUE(a.timedOut);
    }
    EXPECT_EQ(all[0].timeouts, 2);
    EXPECT_EQ(all[0].retries, 1);
}

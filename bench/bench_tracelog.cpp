// SPDX-License-Identifier: MIT
// The trace log reader on a large log. A log of the given size (1 GiB unless
// told) is written to a temporary file from the lines the library writes for
// a day of work on its three links: record reads over a serial line, every
// reply byte a line, some of them refused and repeated; writes and reads over
// UDP, one with a time-out; reads and writes through a gateway box. The
// reader then takes it in chunks of 1 MiB, as vandctl log does, and the
// figures are its throughput on one core and its resident size, which must
// stay flat however long the log. With vandctl built, vandctl log --summary
// reads the same file too. The file is removed at the end.
//
//   build/linux/bench/bench_tracelog [MiB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_process.h"
#include "trace_log.h"

namespace {

using bench::PeakResidentMiB;
using bench::ResidentMiB;

// One entry of the made-up log, still without its number and time, which WriteLog puts in front
// when it prints the entry. The marker carries its own bars, the level is printed as one digit and
// also sets the indent, and the function name is cut or padded to ten characters. The two pointers
// refer to string literals, while the text is owned because most of it is formatted at run time.
struct Line {
    const char* marker;
    int level;
    const char* function;
    std::string text;
};



// User and system time of the whole process, every thread included. The absolute value has no use
// here: main takes the difference of two calls.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Renders bytes as lower-case pairs, each followed by a space, so {0x85, 0x00} with frame set
// becomes "[STXL] [STXL] 85 00 [ETXL] ". The bytes 0x7C, 0x7D and 0x7E are written by name
// wherever they stand, even without frame, so callers that set frame must leave the delimiters out
// of their bytes or they appear twice.
std::string Hex(const std::vector<uint8_t>& bytes, bool frame) {
    static const char kHex[] = "0123456789abcdef";
    std::string s = frame ? "[STXL] [STXL] " : "";
    for (uint8_t b : bytes) {
        if (b == 0x7C) s += "[STXL] ";
        else if (b == 0x7D) s += "[ETXL] ";
        else if (b == 0x7E) s += "[XDLE] ";
        else {
            s += kHex[b >> 4];
            s += kHex[b & 15];
            s += ' ';
        }
    }
    if (frame) s += "[ETXL] ";
    return s;
}

// One PLU read over the serial line: the request, its frame, and the reply
// of 42 bytes one line a byte; refused first when refuse is set.
void SerialRead(std::vector<Line>& out, int record, bool refuse) {
    // The record number goes into a single byte, so only numbers up to 255 survive the cast;
    // Template stays at 10 or below.
    std::vector<uint8_t> header = {0x85, 0x00, 0x50, 0x01, static_cast<uint8_t>(record), 0x00, 0x00};
    std::vector<uint8_t> frame = header;
    // The check byte brings the sum of the frame to 0 modulo 256. For record 1 the header adds up
    // to 0xD7, so the byte is 0x100 - 0xD7 = 0x29. A remainder of 0 would give 0x100, which the
    // cast turns into 0.
    frame.push_back(static_cast<uint8_t>(0x100 - (0x85 + 0x50 + 0x01 + record) % 256));
    out.push_back({"|IR|", 5, "ExeReadDirectCommand", " " + Hex(header, false)});
    out.push_back({"|IS|", 4, "DoCmd", Hex(frame, true)});
    // Unlike the request, this holds its delimiters as bytes, since each received byte gets a log
    // line of its own. Nine bytes here, 24 of name and 10 at the end make 43, the count logged
    // after them.
    std::vector<uint8_t> reply = {0x7C, 0x7C, 0x00, 0x05, 0x70, 0x01, static_cast<uint8_t>(record), 0x00, 0x00};
    const char* name = "APPLES                  ";
    for (int i = 0; i < 24; ++i) reply.push_back(static_cast<uint8_t>(name[i]));
    for (uint8_t b : {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B, 0x68, 0x7D}) reply.push_back(b);
    const std::vector<uint8_t> nack = {0x7C, 0x7C, 0x00, 0x05, 0x15, 0xEE, static_cast<uint8_t>(record), 0x00, 0x00, 0xF6, 0x7D};
    // A refused read runs both passes: pass 0 logs the frame, the 11 bytes of the refusal and the
    // NACK line, then pass 1 logs the same frame again with the full reply. Otherwise only pass 1
    // runs. A refused read thus shows two sends for one request.
    for (int pass = refuse ? 0 : 1; pass < 2; ++pass) {
        out.push_back({"| E|", 2, "wridir", Hex(frame, true)});
        out.push_back({"|IS|", 2, "wridir", "Transfer Complete"});
        const std::vector<uint8_t>& r = pass == 0 ? nack : reply;
        char text[32];
        for (uint8_t b : r) {
            std::snprintf(text, sizeof text, "Caracter Rebut %2.2x", b);
            out.push_back({"|IS|", 2, "Read caracter", text});
        }
        std::snprintf(text, sizeof text, "Valor de quants %d", static_cast<int>(r.size()));
        out.push_back({"|IR|", 1, "VerifyDirectPacket", text});
        if (pass == 0) out.push_back({"| E|", 1, "VerifyDirectPacket", "Request NACK"});
    }
    out.push_back({"|IS|", 4, "DoCmd", "Exit Operate"});
    char line[96];
    // The figures repeat those in the reply: bytes 00 12 50 read as 001250, and 00 01 99 as
    // 00000199 after widening to eight digits.
    std::snprintf(line, sizeof line, "S 05 %06d 1 1 APPLES                   001250 05 00000199 2 1 1 1", record);
    out.push_back({"|IR|", 4, "TraduccioBAL2PC", line});
    out.push_back({"|IR|", 5, "ExeReadDirectCommand", "Exit Read Command"});
}

void UdpRead(std::vector<Line>& out, int record, bool silent) {
    std::vector<uint8_t> header = {0x85, 0x00, 0x50, 0x01, static_cast<uint8_t>(record), 0x00, 0x00};
    std::vector<uint8_t> frame = header;
    frame.push_back(static_cast<uint8_t>(0x100 - (0x85 + 0x50 + 0x01 + record) % 256));
    out.push_back({"|IR|", 5, "ExeReadDirectCommand", " " + Hex(header, false)});
    out.push_back({"|IS|", 4, "DoCmd", Hex(frame, true)});
    // With silent set, pass 0 logs a send that ends in a time-out and pass 1 logs the repeat that
    // is answered. Each pass logs the full send, so the time-out adds five lines.
    for (int pass = silent ? 0 : 1; pass < 2; ++pass) {
        out.push_back({"|DS|", 1, "bufRebut", ""});
        out.push_back({"|DS|", 1, "bytes Rebuts", "El valor de bytes_rebuts es -1"});
        out.push_back({"|DS|", 1, "SendToSocket", Hex(frame, true)});
        out.push_back({"|IS|", 2, "wridirethernet", "Transfer Complete"});
        if (pass == 0) {
            out.push_back({"|IR|", 2, "Wridirethernet", "Time Out"});
            continue;
        }
        out.push_back({"|IR|", 2, "Wridirethernet", "Read Event Occours"});
        // No delimiters here, because the whole datagram is logged on one line and Hex adds them.
        // The 24 bytes of 0x41 are the letters A of the translated line below.
        std::vector<uint8_t> reply = {0x00, 0x05, 0x70, 0x01, static_cast<uint8_t>(record), 0x00, 0x00};
        for (int i = 0; i < 24; ++i) reply.push_back(0x41);
        for (uint8_t b : {0x00, 0x12, 0x50, 0x85, 0x00, 0x01, 0x99, 0x9B, 0x68}) reply.push_back(b);
        out.push_back({"|DR|", 1, "ReceiveSocket", Hex(reply, true)});
        out.push_back({"| E|", 1, "VerifyDirectPacketEthernet", "Entrem"});
    }
    out.push_back({"|IS|", 2, "Wridirethernet", "Exit Wridirethernet with code 0"});
    out.push_back({"|IS|", 4, "DoCmd", "Exit Operate"});
    char line[96];
    std::snprintf(line, sizeof line, "S 05 %06d 1 1 AAAAAAAAAAAAAAAAAAAAAAAA 001250 05 00000199 2 1 1 1", record);
    out.push_back({"|IR|", 4, "TraduccioBAL2PC", line});
    out.push_back({"|IR|", 5, "ExeReadDirectCommand", "Exit Read Command"});
}

// One request answered by a run of records, each acknowledged before the next, and closed by a
// message holding only \x04, acknowledged as well. The request names the first and last record,
// both included: first 1 and count 5 print 000001000005.
void GatewayRead(std::vector<Line>& out, int first, int count) {
    char text[160];
    std::snprintf(text, sizeof text, "[STX]2S 0522%06d%06d000038[ETX]", first, first + count - 1);
    out.push_back({"|IR|", 5, "ExeReadVandCommand", text});
    out.push_back({"|DS|", 1, "EscribirCarsPuerto", text});
    out.push_back({"|IS|", 2, "wrimodr", "Transfer Complete"});
    for (int i = 0; i < count; ++i) {
        out.push_back({"|IR|", 2, "wrimodr", "Read Event Occours"});
        // The acknowledgement of the request comes in front of the first record only; later
        // records start directly with [STX].
        std::snprintf(text, sizeof text,
                      "%s[STX]S 05 %06d 1 1 PEARS                    002390 05 00000201 0 0 0 0[CR][LF]25[ETX]",
                      i == 0 ? "[ACK]" : "", first + i);
        out.push_back({"|DR|", 1, "LeerCarsPuerto", text});
        // Here the carriage return and line feed are real characters, not the names used in the
        // entry above. The entry therefore spans two physical lines of the file, and the second,
        // "25", has no number, time or marker for the reader to go by.
        std::snprintf(text, sizeof text, "buffer rebut S 05 %06d 1 1 PEARS                    002390 05 00000201 0 0 0 0\r\n25",
                      first + i);
        out.push_back({"|IS|", 2, "wrimodr", text});
        out.push_back({"|DS|", 1, "EscribirCarsPuerto", "[ACK]"});
    }
    out.push_back({"|IR|", 2, "wrimodr", "Read Event Occours"});
    out.push_back({"|DR|", 1, "LeerCarsPuerto", "[STX]\x04[CR][LF]04[ETX]"});
    out.push_back({"|IS|", 2, "wrimodr", "buffer rebut \x04\r\n04"});
    out.push_back({"|DS|", 1, "EscribirCarsPuerto", "[ACK]"});
    out.push_back({"|IS|", 2, "wrimodr", "Exit Wrimodr with code 0"});
    out.push_back({"|IR|", 5, "ExeReadVandCommand", "Exit Read Command"});
}

// A day's commands: mostly serial reads, some UDP and gateway reads.
std::vector<Line> Template() {
    // The three sessions follow one another, each opened before its command and closed after it.
    // One pass gives 638 entries, 525 of them from the ten serial reads, so the byte-by-byte lines
    // dominate the log. Record 4 of the serial reads is refused and record 2 of the UDP reads
    // times out.
    std::vector<Line> t;
    t.push_back({"| I|", 0, "EstablecerConexion", "Open Device at COM3 (115200 N,8,1) - Direct"});
    t.push_back({"| I|", 6, "ExeCmdDirect", "PLR S 5 1 10 0"});
    for (int r = 1; r <= 10; ++r) SerialRead(t, r, r == 4);
    t.push_back({"| I|", 6, "ExeCmd", "Exit ExeCmd with code 0"});
    t.push_back({"| I|", 0, "CortarConexion", "Port Closed"});
    // The accented letter is the single byte 0xF3, so this line is not valid UTF-8 and the reader
    // meets such bytes too. The escape ends by itself because n is not a hexadecimal digit.
    t.push_back({"| I|", 0, "EstablecerConexion", "Conexi\xF3n UDP Socket oberta correctament"});
    t.push_back({"| I|", 0, "EstablecerConexion", "Port Desti: 4001"});
    t.push_back({"| I|", 0, "EstablecerConexion", "Ip Desti: 192.168.1.20"});
    t.push_back({"| I|", 6, "ExeCmdDirect", "PLR S 5 1 5 0"});
    for (int r = 1; r <= 5; ++r) UdpRead(t, r, r == 2);
    t.push_back({"| I|", 6, "ExeCmd", "Exit ExeCmd with code 0"});
    t.push_back({"| I|", 0, "EstablecerConexion", "Socket Closed"});
    t.push_back({"| I|", 0, "EstablecerConexion", "Open Device at COM3 (115200 N,8,1) - ScaleVand"});
    t.push_back({"| I|", 6, "ExeCmdVand", "PLR S 5 1 5 0"});
    GatewayRead(t, 1, 5);
    t.push_back({"| I|", 6, "ExeCmd", "Exit ExeCmd with code 0"});
    t.push_back({"| I|", 0, "CortarConexion", "Port Closed"});
    return t;
}

// Writes the log; returns its size.
uint64_t WriteLog(const char* path, uint64_t target) {
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return 0;
    const std::vector<Line> t = Template();
    std::vector<char> buffer;
    buffer.reserve(1 << 20);
    // The clock starts at 08:00 and moves on by 1 ms per entry.
    uint64_t written = 0, number = 0, ms = 8 * 3600000;
    char head[64];
    while (written < target) {
        for (const Line& l : t) {
            ++number;
            ms += 1;
            // The time of day wraps at midnight, while the entry number keeps growing.
            const uint64_t tod = ms % 86400000;
            // The first entry starts "0001:08:00:00,001| I|0|Establecer|" and six spaces, since
            // the indent is 6 minus the level; a level above 6 would turn into left-justified
            // padding. Even a number of 20 digits makes a head of 56 characters, so n stays below
            // the size of the array and head + n is a valid end.
            const int n = std::snprintf(head, sizeof head, "%04llu:%02d:%02d:%02d,%03d%s%d|%-10.10s|%*s",
                                        static_cast<unsigned long long>(number), static_cast<int>(tod / 3600000),
                                        static_cast<int>(tod / 60000 % 60), static_cast<int>(tod / 1000 % 60),
                                        static_cast<int>(tod % 1000), l.marker, l.level, l.function, 6 - l.level, "");
            buffer.insert(buffer.end(), head, head + n);
            buffer.insert(buffer.end(), l.text.begin(), l.text.end());
            buffer.push_back('\r');
            buffer.push_back('\n');
        }
        // Checked only between passes of the template, so no pass is cut and the file ends
        // slightly above the target. The margin of 65536 bytes leaves room for one more pass,
        // about 40 KB, within the reserved capacity. The second condition flushes the last,
        // smaller block.
        if (buffer.size() >= (1 << 20) - 65536 || written + buffer.size() >= target) {
            // A short write ends the loop, and the size returned then counts only the full blocks
            // before it.
            if (fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) break;
            written += buffer.size();
            buffer.clear();
        }
    }
    fclose(f);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number gives 0. WriteLog then writes nothing and returns 0, and
    // the run stops at the size check.
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    char path[] = "/tmp/bench_tracelog_XXXXXX";
    // mkstemp fills in the name and creates the file. The descriptor is closed at once because
    // WriteLog opens the file again by its name.
    const int fd = mkstemp(path);
    if (fd < 0) return std::perror("mkstemp"), 1;
    close(fd);
    std::printf("writing a log of %llu MiB to %s\n", static_cast<unsigned long long>(mib), path);
    const uint64_t size = WriteLog(path, mib << 20);
    if (size == 0) return std::fprintf(stderr, "cannot write %s\n", path), unlink(path), 1;

    // Taken after WriteLog has released its buffer and before the reader and the chunk exist, so
    // later figures show what reading adds.
    const double before = ResidentMiB();
    uint64_t exchanges = 0, records = 0, sends = 0;
    // Keeps only totals, no exchange, so the callback adds nothing to the memory being measured.
    // The sends count attempts, repeats included, not requests.
    tracelog::Reader reader([&](const tracelog::Exchange& e) {
        ++exchanges;
        records += e.records.size();
        for (const tracelog::Request& r : e.requests) sends += r.attempts.size();
    });
    FILE* f = fopen(path, "rb");
    std::vector<char> chunk(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    uint64_t read = 0, nextMark = size / 4;
    double marks[3] = {0, 0, 0};
    int mark = 0;
    size_t n;
    while (f != nullptr && (n = fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        // Chunks end wherever the byte count falls, mostly inside a line, so the reader has to
        // carry a partial line from one call to the next.
        reader.feed(chunk.data(), n);
        read += n;
        // One chunk sets at most one mark. A log read in only two chunks leaves the third mark at
        // 0.0.
        if (read >= nextMark && mark < 3) {
            marks[mark++] = ResidentMiB();
            nextMark += size / 4;
        }
    }
    // Both calls follow the last chunk and precede the clock readings, so the reader's closing
    // work counts in the times, and its totals are read only afterwards.
    reader.endFile();
    reader.finish();
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (f != nullptr) fclose(f);
    const tracelog::Stats& s = reader.stats();
    // Decimal megabytes, unlike the argument: the default of 1024 MiB is reported as 1074 MB.
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("read %.0f MB, %llu lines, %llu exchanges, %llu sends, %llu records, %llu foreign lines\n", mb,
                static_cast<unsigned long long>(s.lines), static_cast<unsigned long long>(exchanges),
                static_cast<unsigned long long>(sends), static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(s.foreignLines));
    std::printf("reader: %.2f s wall, %.2f s CPU: %.0f MB/s wall, %.0f MB/s on one core\n", wall, cpu, mb / wall,
                mb / cpu);
    std::printf("resident: %.1f MiB before, %.1f / %.1f / %.1f MiB at 1/4, 1/2, 3/4, %.1f MiB at the end, peak %.1f MiB\n",
                before, marks[0], marks[1], marks[2], ResidentMiB(), PeakResidentMiB(RUSAGE_SELF));
#ifdef VANDCTL_PATH
    {
        const std::string command = std::string(VANDCTL_PATH) + " log --summary -q " + path + " > /dev/null";
        const auto t0 = std::chrono::steady_clock::now();
        // std::system waits for the command, which RUSAGE_CHILDREN below depends on: it covers
        // only children that have been waited for.
        const int rc = std::system(command.c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("vandctl log --summary: exit %d, %.2f s, %.0f MB/s, peak resident %.1f MiB\n",
                    WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, t, mb / t, PeakResidentMiB(RUSAGE_CHILDREN));
    }
#endif
    unlink(path);
    return 0;
}

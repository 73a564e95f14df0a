// SPDX-License-Identifier: MIT
// Each operation's command as it reaches the wire, the caller's buffer and
// the trace: the requests that the scale receives (file, letter, records,
// selector and, for writes, the record length), the first line that a read
// leaves in the buffer (the layout), and the description that the dispatch
// traces. The scale answers every read with 36 blanks of record data.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "support/picture_files.h"
#include "trace/monitor_thread.h"
#include "vanddll.h"

namespace {

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// A field of n record bytes 0x20 as hexadecimal pairs.
std::string Hexes(int n) {
    // One record byte takes two characters: Hexes(9) gives the 18 digits that relr shows for nine
    // bytes.
    std::string s;
    for (int i = 0; i < n; ++i) s += "20";
    return s;
}
std::string Line(const std::string& text) { return text + "\r\n"; }

// "85 00 50 ..." as bytes; "20x24" stands for 24 bytes 0x20.
std::vector<uint8_t> Bytes(const std::string& text) {
    // Words must be parted by single blanks: a second blank would give an empty word, on which
    // std::stoul throws. The value before the x is read as hexadecimal and the count after it as
    // decimal, so 20x24 yields 24 bytes and not 36.
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const size_t x = word.find('x');
        // Without an x, find returns npos and substr(0, npos) takes the whole word, so both forms
        // share this line.
        const unsigned value = static_cast<unsigned>(std::stoul(word.substr(0, x), nullptr, 16));
        const size_t count = x == std::string::npos ? 1 : std::stoul(word.substr(x + 1));
        out.insert(out.end(), count, static_cast<uint8_t>(value));
        at = end + 1;
    }
    return out;
}

// A buffer with no CR LF comes back whole up to its zero, so a failed comparison shows what the
// call left there.
std::string FirstLine(const char* buffer) {
    const char* end = std::strstr(buffer, "\r\n");
    return end ? std::string(buffer, end) : std::string(buffer);
}

size_t LineCount(const char* buffer) {
    size_t n = 0;
    // The step of 2 goes past the pair just counted; without it strstr would find the same pair
    // forever. Text after the last CR LF is not counted.
    for (const char* p = buffer; (p = std::strstr(p, "\r\n")) != nullptr; p += 2) ++n;
    return n;
}

// A row of the table below. The descriptions and requests are compared in full and in order; line
// is compared only when it is not empty, so a read added without it would have its buffer left
// unchecked.
struct CatalogueCase {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so a row can fix the
    // arguments by itself. Reads use only the buffer and record writes only the text; commands
    // such as bloq use neither.
    int (*call)(char* buffer, const char* text);  // the export, as a caller calls it
    // The lines of the text decide what a write sends, not the record range alone: caw is asked
    // for records 10 to 12, gets one line and sends record 10 alone.
    std::string text;                             // writes: the caller's text
    // Arguments appear here as the operation has settled them: ivar with a last record of 8 traces
    // 3, plr given 11 and 10 traces 10 and 11, and lotr given 1 and 9 traces 0 and 1. A selector
    // of 91 makes plr run four commands, with selectors 0 and 1 for each of two records.
    std::vector<std::string> descriptions;        // what the dispatch traces, per command
    // For record reads and writes the bytes are the scale number, with 0x80 added in mode S (5
    // gives 85, but 05 in mode T), 00, then 50 to read or 51 to write, the file, the record (0a 00
    // for 10), the selector, the data of a write, and the check byte. Together they add up to a
    // multiple of 256: 85 + 50 + 0a + 21 is 100 in hexadecimal.
    std::vector<std::string> requests;            // as the scale receives them, unstuffed, without "||" and "}"
    // The 0x20 bytes of a record show as blanks in a text field and as the digits 20 in a number
    // field, so the line tells the field widths: in pldr, 002020 holds two record bytes, the same
    // two that pldw sends from that text.
    std::string line;                             // reads: the first line in the caller's buffer
};

// Write rows such as caw take the line that the matching read row returns, so both directions are
// held to one layout: car gives a separating blank and 24 more, and caw sends 24 bytes 0x20. The
// text need not fill the record or fit in it: cbw follows its 12 bytes 0x20 with 12 zeros, while
// cfgmw type 1 gets 33 bytes as text and sends 5. The type given to bobr and bobw picks the file;
// 9 and 0 lead to file 36, the one that racr and racw use.
const CatalogueCase kCases[] = {
    {"car", [](char* b, const char*) { return car('S', 5, 10, 11, b); }, "",
     {"CAR S 5 10 11"},
     {"85 00 50 00 0a 00 00 21", "85 00 50 00 0b 00 00 20"},
     std::string("S 05 10") + Blanks(25)},
    {"famr", [](char* b, const char*) { return famr('S', 5, 10, 11, b); }, "",
     {"FAMR S 5 10 11"},
     {"85 00 50 02 0a 00 00 1f", "85 00 50 02 0b 00 00 1e"},
     std::string("S 05 10") + Blanks(25)},
    {"pldr", [](char* b, const char*) { return pldr('S', 5, 10, 11, b); }, "",
     {"PLDR S 5 10 11"},
     {"85 00 50 04 0a 00 00 1d", "85 00 50 04 0b 00 00 1c"},
     std::string("S 05 0010 002020 0")},
    {"acvnr", [](char* b, const char*) { return acvnr('S', 5, 10, 11, b); }, "",
     {"ACVNR S 5 10 11"},
     {"85 00 50 07 0a 00 00 1a", "85 00 50 07 0b 00 00 19"},
     std::string("S 05 10 0020202020 002020202020 002020202020 002020 00000000 0000000000 002020202020 002020202020 0020202020 0020202020")},
    {"acplr", [](char* b, const char*) { return acplr('S', 5, 10, 11, b); }, "",
     {"ACPLR S 5 10 11"},
     {"85 00 50 08 0a 00 00 19", "85 00 50 08 0b 00 00 18"},
     std::string("S 05 000010 0020202020 0020202020 002020 202020 20202020")},
    {"cdir", [](char* b, const char*) { return cdir('S', 5, 10, 11, b); }, "",
     {"CDIR S 5 10 11"},
     {"85 00 50 09 0a 00 00 18", "85 00 50 09 0b 00 00 17"},
     std::string("S 05 10 20 20 2020 002020202020 0 0")},
    {"chor", [](char* b, const char*) { return chor('S', 5, 10, 11, b); }, "",
     {"CHOR S 5 10 11"},
     {"85 00 50 0a 0a 00 00 17", "85 00 50 0a 0b 00 00 16"},
     std::string("S 05 10 20 20 20 2020 02020202020")},
    {"relr", [](char* b, const char*) { return relr('S', 5, b); }, "",
     {"RELR S 5"},
     {"85 00 50 14 00 00 00 17"},
     std::string("S 05 0000 ") + Hexes(9)},
    {"plr", [](char* b, const char*) { return plr('S', 5, 10, 11, b, 0); }, "",
     {"PLR S 5 10 11 0"},
     {"85 00 50 01 0a 00 00 20", "85 00 50 01 0b 00 00 1f"},
     std::string("S 05 000010 0 2") + Blanks(26) + "202020 20 00202020 0 0 0 0"},
    {"cbr", [](char* b, const char*) { return cbr('S', 5, 10, 11, b); }, "",
     {"CBR S 5 10 11"},
     {"85 00 50 1c 0a 00 00 05", "85 00 50 1c 0b 00 00 04"},
     std::string("S 05 10") + Blanks(13)},
    {"totvnxr", [](char* b, const char*) { return totvnxr('S', 5, 10, 11, b); }, "",
     {"TOTVNXR S 5 10 11"},
     {"85 00 50 1e 0a 00 00 03", "85 00 50 1e 0b 00 00 02"},
     std::string("S 05 0010 0020202020 0020202020 0020 0 00 20202020 2020 002020 202020 002020 20 20 20 20 20 2020 202020 0 20 20E3")},
    {"opvnxr", [](char* b, const char*) { return opvnxr('S', 5, 10, 11, b); }, "",
     {"OPVNXR S 5 10 11"},
     {"85 00 50 1f 0a 00 00 02", "85 00 50 1f 0b 00 00 01"},
     std::string("S 05 0010 00 20 0 00202020 00202020 0000202020 002020 0 2 0 202020")},
    {"fimr", [](char* b, const char*) { return fimr('S', 5, 10, 11, b); }, "",
     {"FIMR S 5 10 11"},
     {"85 00 50 22 0a 00 00 ff", "85 00 50 22 0b 00 00 fe"},
     std::string("S 05 10") + Blanks(25)},
    {"vnr", [](char* b, const char*) { return vnr('S', 5, 10, 11, b); }, "",
     {"VNR S 5 10 11"},
     {"85 00 50 23 0a 00 00 fe", "85 00 50 23 0b 00 00 fd"},
     std::string("S 05 10") + Blanks(25)},
    {"lotr records 0 to first", [](char* b, const char*) { return lotr('S', 5, 1, 9, b); }, "",
     {"LOTR S 5 0 1"},
     {"85 00 50 28 00 00 00 03", "85 00 50 28 01 00 00 02"},
     std::string("S 05 00") + Blanks(25)},
    {"prplr", [](char* b, const char*) { return prplr('S', 5, 10, 11, b); }, "",
     {"N/A"},
     {"85 00 50 32 0a 00 00 ef", "85 00 50 32 0b 00 00 ee"},
     std::string("S 05 000010 202020")},
    {"mermr", [](char* b, const char*) { return mermr('S', 5, 10, 11, b); }, "",
     {"MERMR S 5 10 11"},
     {"85 00 50 30 0a 00 00 f1", "85 00 50 30 0b 00 00 f0"},
     std::string("S 05 10 2020 202020202020 20 202020 20 20")},
    {"cmdr", [](char* b, const char*) { return cmdr('S', 5, 10, 11, b); }, "",
     {"CMDR S 5 10 11"},
     {"85 00 50 2e 0a 00 00 f3", "85 00 50 2e 0b 00 00 f2"},
     std::string("S 05 10 2020 202020202020 20 202020 20 20")},
    {"ivar last above 3", [](char* b, const char*) { return ivar('S', 5, 1, 8, b); }, "",
     {"IVAR S 5 1 3"},
     {"85 00 50 21 01 00 00 09", "85 00 50 21 02 00 00 08", "85 00 50 21 03 00 00 07"},
     std::string("S 05 01 2020")},
    {"tcadr", [](char* b, const char*) { return tcadr('S', 5, 10, 11, b); }, "",
     {"TCADR S 5 10 11"},
     {"85 00 50 24 0a 00 00 fd", "85 00 50 24 0b 00 00 fc"},
     std::string("S 05 10") + Blanks(25)},
    {"tlotr", [](char* b, const char*) { return tlotr('S', 5, 10, 11, b); }, "",
     {"N/A"},
     {"85 00 50 33 0a 00 00 ee", "85 00 50 33 0b 00 00 ed"},
     std::string("S 05 10") + Blanks(10) + "32 32 32 32 202020 202020 32 32 32 32 32"},
    {"cor", [](char* b, const char*) { return cor('S', 5, 10, 11, b); }, "",
     {"COR S 5 10 11"},
     {"85 00 50 34 0a 00 00 ed", "85 00 50 34 0b 00 00 ec"},
     std::string("S 05 10") + Blanks(15)},
    {"bobr type 1", [](char* b, const char*) { return bobr('S', 5, 10, 11, b, 1); }, "",
     {"CATTR S 5 10 11"},
     {"85 00 50 35 0a 00 00 ec", "85 00 50 35 0b 00 00 eb"},
     std::string("S 05 10") + Blanks(13)},
    {"bobr type 2", [](char* b, const char*) { return bobr('S', 5, 10, 11, b, 2); }, "",
     {"SLAR S 5 10 11"},
     {"85 00 50 37 0a 00 00 ea", "85 00 50 37 0b 00 00 e9"},
     std::string("S 05 10") + Blanks(13)},
    {"bobr type 3", [](char* b, const char*) { return bobr('S', 5, 10, 11, b, 3); }, "",
     {"DESPR S 5 10 11"},
     {"85 00 50 38 0a 00 00 e9", "85 00 50 38 0b 00 00 e8"},
     std::string("S 05 10") + Blanks(13)},
    {"bobr type 9", [](char* b, const char*) { return bobr('S', 5, 10, 11, b, 9); }, "",
     {"RACR S 5 10 11"},
     {"85 00 50 36 0a 00 00 eb", "85 00 50 36 0b 00 00 ea"},
     std::string("S 05 10") + Blanks(13)},
    {"epldr", [](char* b, const char*) { return epldr('S', 5, 10, 11, b); }, "",
     {"EPLDR S 5 10 11"},
     {"85 00 50 31 0a 00 00 f0", "85 00 50 31 0b 00 00 ef"},
     std::string("S 05 0010 202020 0")},
    {"racr", [](char* b, const char*) { return racr('S', 5, 10, 11, b); }, "",
     {"RACR S 5 10 11"},
     {"85 00 50 36 0a 00 00 eb", "85 00 50 36 0b 00 00 ea"},
     std::string("S 05 10") + Blanks(13)},
    {"versiobal", [](char* b, const char*) { return versiobal('S', 5, b); }, "",
     {"VERSIOBAL S 5 "},
     {"85 00 50 2d 00 00 00 fe"},
     std::string("S 05 00") + Blanks(17)},
    {"FDebug record 0 whatever it is given", [](char* b, const char*) { return FDebug('S', 5, 7, 9, b); }, "",
     {"FDEBUG S 5 0 0"},
     {"85 00 50 39 00 00 00 f2"},
     std::string("S 05 0 00057039000000") + Hexes(36)},
    {"Displayr", [](char* b, const char*) { return Displayr('S', 5, b); }, "",
     {"DISPLAYR S 5"},
     {"85 00 50 15 00 00 00 16"},
     std::string("S 05 0 ") + Hexes(14)},
    {"epromr mode T scale 0", [](char* b, const char*) { return epromr(b); }, "",
     {"EPROMR"},
     {"00 00 50 c8 00 00 00 e8"},
     std::string("T 00 0000") + Blanks(33)},
    {"cfg type 0", [](char* b, const char*) { return cfg('S', 5, 0, b); }, "",
     {"CFG S 5 0"},
     {"85 00 50 0b 00 00 00 20"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfg type 1", [](char* b, const char*) { return cfg('S', 5, 1, b); }, "",
     {"CFG S 5 1"},
     {"85 00 50 18 00 00 00 13"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfg type 2", [](char* b, const char*) { return cfg('S', 5, 2, b); }, "",
     {"CFG S 5 2"},
     {"85 00 50 19 00 00 00 12"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfg type 3", [](char* b, const char*) { return cfg('S', 5, 3, b); }, "",
     {"CFG S 5 3"},
     {"85 00 50 1a 00 00 00 11"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfg type 4", [](char* b, const char*) { return cfg('S', 5, 4, b); }, "",
     {"CFG S 5 4"},
     {"85 00 50 03 00 00 00 28"},
     std::string("S 05 0000 ") + Hexes(36)},
    {"cfg type 5", [](char* b, const char*) { return cfg('S', 5, 5, b); }, "",
     {"CFG S 5 5"},
     {"85 00 50 2a 00 00 00 01"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfgmr type 0", [](char* b, const char*) { return cfgmr('S', 5, 0, b); }, "",
     {"CFGMR S 5 0"},
     {"85 00 50 1b 00 00 00 10"},
     std::string("S 05 0000 ") + Hexes(36)},
    {"cfgmr type 1", [](char* b, const char*) { return cfgmr('S', 5, 1, b); }, "",
     {"CFGMR S 5 1"},
     {"85 00 50 1a 00 00 00 11"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"cfgmr type 2", [](char* b, const char*) { return cfgmr('S', 5, 2, b); }, "",
     {"CFGMR S 5 2"},
     {"85 00 50 25 00 00 00 06"},
     std::string("S 05 0000 ") + Hexes(33)},
    {"plr selector in every request", [](char* b, const char*) { return plr('S', 5, 11, 10, b, 4); }, "",
     {"PLR S 5 10 11 4"},
     {"85 00 50 01 0a 00 04 1c", "85 00 50 01 0b 00 04 1b"},
     std::string("S 05 000010 9 4") + Blanks(26) + "202020 20 00202020 0 0 W 0"},
    {"plr sub-records", [](char* b, const char*) { return plr('S', 5, 10, 11, b, 91); }, "",
     {"PLR S 5 10 10 0", "PLR S 5 10 10 1", "PLR S 5 11 11 0", "PLR S 5 11 11 1"},
     {"85 00 50 01 0a 00 00 20", "85 00 50 01 0a 00 01 1f", "85 00 50 01 0b 00 00 1f", "85 00 50 01 0b 00 01 1e"},
     std::string("S 05 000010 0 2") + Blanks(26) + "202020 20 00202020 0 0 0 0"},
    {"caw", [](char*, const char* t) { return caw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"CAW S 5 10 12"},
     {"85 00 51 00 0a 00 00 20x24 20"}, ""},
    {"famw", [](char*, const char* t) { return famw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"FAMW S 5 10 12"},
     {"85 00 51 02 0a 00 00 20x24 00 00 1e"}, ""},
    {"pldw", [](char*, const char* t) { return pldw('S', 5, 10, 12, t); }, Line("S 05 0010 002020 0"),
     {"PLDW S 5 10 12"},
     {"85 00 51 04 0a 00 00 20 20 dc"}, ""},
    {"plw", [](char*, const char* t) { return plw('S', 5, 10, 12, t); }, Line("S 05 000010 0 2" + Blanks(26) + "202020 20 00202020 0 0 0 0"),
     {"PLW S 5 10 12"},
     {"85 00 51 01 0a 00 00 20x32 1f"}, ""},
    {"cbw", [](char*, const char* t) { return cbw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(13)),
     {"CBW S 5 10 12"},
     {"85 00 51 1c 0a 00 00 20x12 00x12 84"}, ""},
    {"fimw", [](char*, const char* t) { return fimw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"FIMW S 5 10 12"},
     {"85 00 51 22 0a 00 00 20x24 fe"}, ""},
    {"vnw", [](char*, const char* t) { return vnw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"VNW S 5 10 12"},
     {"85 00 51 23 0a 00 00 20x24 fd"}, ""},
    {"lotw", [](char*, const char* t) { return lotw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"LOTW S 5 10 12"},
     {"85 00 51 28 0a 00 00 20x24 00x12 f8"}, ""},
    {"prplw", [](char*, const char* t) { return prplw('S', 5, 10, 12, t); }, Line("S 05 000010 202020"),
     {"N/A"},
     {"85 00 51 32 0a 00 00 20 20 20 00x33 8e"}, ""},
    {"ivaw", [](char*, const char* t) { return ivaw('S', 5, 1, 3, t); }, Line("S 05 01 2020"),
     {"IVAW S 5 1 3"},
     {"85 00 51 21 01 00 00 20 20 c8"}, ""},
    {"tcadw", [](char*, const char* t) { return tcadw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(25)),
     {"TCADW S 5 10 12"},
     {"85 00 51 24 0a 00 00 20x24 fc"}, ""},
    {"tlotw", [](char*, const char* t) { return tlotw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(10) + "32 32 32 32 202020 202020 32 32 32 32 32"),
     {"N/A"},
     {"85 00 51 33 0a 00 00 20x23 00x13 0d"}, ""},
    {"cow", [](char*, const char* t) { return cow('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(15)),
     {"COW S 5 10 12"},
     {"85 00 51 34 0a 00 00 20x14 00x22 2c"}, ""},
    {"bobw type 1", [](char*, const char* t) { return bobw('S', 5, 10, 12, t, 1); }, Line("S 05 10" + Blanks(13)),
     {"CATW S 5 10 12"},
     {"85 00 51 35 0a 00 00 20x12 00x12 6b"}, ""},
    {"bobw type 2", [](char*, const char* t) { return bobw('S', 5, 10, 12, t, 2); }, Line("S 05 10" + Blanks(13)),
     {"SLAW S 5 10 12"},
     {"85 00 51 37 0a 00 00 20x12 00x12 69"}, ""},
    {"bobw type 3", [](char*, const char* t) { return bobw('S', 5, 10, 12, t, 3); }, Line("S 05 10" + Blanks(13)),
     {"DESPW S 5 10 12"},
     {"85 00 51 38 0a 00 00 20x12 00x12 68"}, ""},
    {"bobw type 0", [](char*, const char* t) { return bobw('S', 5, 10, 12, t, 0); }, Line("S 05 10" + Blanks(13)),
     {"RACW S 5 10 12"},
     {"85 00 51 36 0a 00 00 20x12 00x12 6a"}, ""},
    {"epldw", [](char*, const char* t) { return epldw('S', 5, 10, 12, t); }, Line("S 05 0010 202020 0"),
     {"EPLDW S 5 10 12"},
     {"85 00 51 31 0a 00 00 00 20 20 20 8f"}, ""},
    {"racw", [](char*, const char* t) { return racw('S', 5, 10, 12, t); }, Line("S 05 10" + Blanks(13)),
     {"RACW S 5 10 12"},
     {"85 00 51 36 0a 00 00 20x12 00 6a"}, ""},
    {"relw", [](char*, const char* t) { return relw('S', 5, t); }, Line("S 05 0000 202020202020202020"),
     {"RELW S 5"},
     {"85 00 51 14 00 00 00 20x9 f6"}, ""},
    {"epromw mode T scale 0", [](char*, const char* t) { return epromw(t); }, Line("T 00 0000" + Blanks(33)),
     {"EPROMR"},
     {"00 00 51 c8 00 00 00 20x32 00x4 e7"}, ""},
    {"cfgmw type 0", [](char*, const char* t) { return cfgmw('S', 5, 0, t); }, Line("S 05 0001 " + Hexes(36)),
     {"CFGMW S 5 0"},
     {"85 00 51 1b 01 00 00 20x35 ae"}, ""},
    {"cfgmw type 1", [](char*, const char* t) { return cfgmw('S', 5, 1, t); }, Line("S 05 0001 " + Hexes(33)),
     {"CFGMW S 5 1"},
     {"85 00 51 1a 01 00 00 20x5 6f"}, ""},
    {"cfgmw type 2", [](char*, const char* t) { return cfgmw('S', 5, 2, t); }, Line("S 05 0001 " + Hexes(33)),
     {"CFGMW S 5 2"},
     {"85 00 51 25 01 00 00 20x10 c4"}, ""},
    {"bloq", [](char*, const char*) { return bloq('T', 3); }, "",
     {"BLOQ T 3"},
     {"03 00 4a c1 04 00 ff ef"}, ""},
    {"clrgt and its confirmation", [](char*, const char*) { return clrgt('T', 3, 2); }, "",
     {"CLRGT T 3 2"},
     {"03 00 4a c1 04 00 02 ec", "03 00 6a 02 91"}, ""},
    {"pass", [](char*, const char*) { return pass('S', 5, "123456"); }, "",
     {"PASS S 5 "},
     {"85 00 4f 12 34 56 90"}, ""},
    {"label_er", [](char*, const char*) { return label_er('S', 5, 7); }, "",
     {"LABEL_ER S 5 7 "},
     {"85 00 51 2f 00 00 07 00 00 07 00x29 ed"}, ""},
};

// GoogleTest finds this function through the type of its argument when it prints the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam to the fixture that the TEST_F cases below use as it is.
// GoogleTest builds a new fixture object for each row, so members changed by one row do not reach
// the next.
class CatalogueTest : public InterfaceTest, public ::testing::WithParamInterface<CatalogueCase> {};

// The port must be open before the call, and the trace and the requests are read after it returns.
// The result and the descriptions use EXPECT, so a mismatch there still lets the requests be
// compared.
TEST_P(CatalogueTest, SendsItsCommandAndDescribesIt) {
    const CatalogueCase& c = GetParam();
    OpenFakePort();
    // The zero fill ends the string for FirstLine and LineCount even if the call writes nothing.
    std::vector<char> buffer(64 * 1024, '\0');
    EXPECT_EQ(c.call(buffer.data(), c.text.c_str()), 0);
    // One entry stands for a command, not for a request: car for records 10 and 11 traces one line
    // and sends two requests.
    EXPECT_EQ(TextsOf("ExeCmdDirect"), c.descriptions);

    // Stops here if the counts differ, because the loop indexes both lists with the same i.
    ASSERT_EQ(scale.requests.size(), c.requests.size());
    for (size_t i = 0; i < c.requests.size(); ++i) {
        EXPECT_EQ(scale.requests[i].bytes, Bytes(c.requests[i])) << "request " << i;
        // The check byte is among the bytes summed, so a right request gives 0: for caw, 85 + 51 +
        // 0a + 24 times 20 + 20 is 400 in hexadecimal.
        unsigned sum = 0;
        for (uint8_t b : scale.requests[i].bytes) sum += b;
        EXPECT_EQ(sum % 256, 0u) << "checksum of request " << i;
    }
    // Write rows leave line empty, since they return no record text. For the reads in the table
    // one request brings one record and so one line: plr with selector 91 gives four of each.
    if (!c.line.empty()) {
        EXPECT_EQ(FirstLine(buffer.data()), c.line);
        EXPECT_EQ(LineCount(buffer.data()), c.requests.size());  // one line per record read
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CatalogueTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and needs each name once in the suite. The row cfg type 0
                             // becomes cfg_type_0, so two rows must differ by more than blanks or
                             // punctuation.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The erase and the label write share file 47, 2f in hexadecimal, so the file alone cannot tell
// the trace which text to use. After label_er the flag is cleared by hand, and a direct Transfer
// must then trace LABELW and not LABEL_ER.
TEST_F(InterfaceTest, LabelWriteDescribesItselfAgainOnceTheEraseFlagIsCleared) {
    OpenFakePort();
    ASSERT_EQ(label_er('S', 5, 7), 0);
    app().g_bLabelErase = 0;  // what a label write does first
    // The 32 bytes match the data that label_er sends in the table: 00 00 07 and 29 zeros.
    uint8_t record[32] = {};
    // Drops the LABEL_ER line of the call above, so that the comparison sees only what Transfer
    // traces.
    ClearTrace();
    ASSERT_EQ(app().Transfer(47, 'X', 32, 38, 'S', 5, 0, 0, reinterpret_cast<char*>(record), 7), 0);
    EXPECT_EQ(TextsOf("ExeCmdDirect"), std::vector<std::string>{"LABELW S 5 7 "});
}

// 127 is the highest scale number that fits the first byte beside the 0x80 of mode S, and 65535
// the highest 16-bit record number. Selector 89 passes through as one command, unlike 91, which
// plr splits.
TEST_F(InterfaceTest, DescriptionsStayWithinTheirArea) {
    OpenFakePort();
    std::vector<char> buffer(8 * 1024, '\0');
    // The widest numbers a request carries still give the whole line.
    ASSERT_EQ(plr('S', 127, 65534, 65535, buffer.data(), 89), 0);
    std::vector<std::string> texts = TextsOf("ExeCmdDirect");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "PLR S 127 65534 65535 89");
}

// The operations that run one command per record or template line: the
// description of each command, and the header of the first request.
TEST_F(InterfaceTest, TemplatesPicturesAndLabelsDescribeEachCommand) {
    // The input files must exist before logow, formw and labelw run; the rows below repeat these
    // relative names. The 48 and 256 are also the numbers of commands that the picture rows
    // expect, and the label file made with 70 takes three.
    ASSERT_TRUE(testfiles::WriteFile("catalogue-logo.bmp", testfiles::PictureBitmap(48, 1)));
    ASSERT_TRUE(testfiles::WriteFile("catalogue-format.bmp", testfiles::PictureBitmap(256, 1)));
    ASSERT_TRUE(testfiles::WriteFile("catalogue-label.lbl", testfiles::LabelFile(70)));
    // In these rows count is both the number of commands and the number of requests, as one
    // request goes with one command. The picture rows start at record 2f or ff, that is 47 or 255,
    // the last of their 48 or 256 records. labelr ends after its first request with an error for
    // the length it was given.
    const struct {
        const char* name;
        int (*call)();
        int result;
        std::vector<std::string> descriptions;  // each repeated count times
        size_t count;
        // Seven bytes, from the scale number to the selector; the label rows show their label
        // number 3 in the last one.
        const char* firstHeader;
    } kRows[] = {
        {"clrvnx", [] { return clrvnx('T', 5); }, 0, {"CLRVNX T 5"}, 1, "05 00 51 1e 00 00 00"},
        {"clrmerm", [] { return clrmerm('S', 5, 1); }, 0, {"CLRMERM S 5 1"}, 32, "85 00 51 30 00 00 00"},
        {"clrcmd", [] { return clrcmd('S', 5, 0); }, 0, {"CLRCMD S 5 0"}, 32, "85 00 51 2e 00 00 00"},
        {"delplu", [] { return delplu('S', 5, 10, 10, 92); }, 0, {"PLW S 5 10 10"}, 3, "85 00 51 01 0a 00 00"},
        {"logor", [] { return logor('S', 5, "catalogue-out.bmp"); }, 0, {"LOGOR S 5"}, 48, "85 00 50 26 2f 00 00"},
        {"formr", [] { return formr('S', 5, "catalogue-out.bmp"); }, 0, {"FORMR S 5"}, 256, "85 00 50 27 ff 00 00"},
        {"logow", [] { return logow('S', 5, "catalogue-logo.bmp"); }, 0, {"LOGOW S 5"}, 48, "85 00 51 26 2f 00 00"},
        {"formw", [] { return formw('S', 5, "catalogue-format.bmp"); }, 0, {"FORMW S 5"}, 256, "85 00 51 27 ff 00 00"},
        {"labelw", [] { return labelw('S', 5, 3, "catalogue-label.lbl"); }, 0, {"LABELW S 5 3 "}, 3,
         "85 00 51 2f 00 00 03"},
        // The scale answers with blanks: a length of 0x2020.
        {"labelr", [] { return labelr('S', 5, 3, "catalogue-out.lbl"); }, VANDDLL_E_LABEL_LENGTH, {"LABELR S 5 3 "}, 1,
         "85 00 50 2f 00 00 03"},
    };
    OpenFakePort();
    for (const auto& r : kRows) {
        g_Monitor.WriteMessages();  // room in the queue for the lines of hundreds of commands
        ClearTrace();
        // The fake scale lives for the whole test and keeps its requests, while the count and
        // front() below need those of this row alone.
        scale.requests.clear();
        EXPECT_EQ(r.call(), r.result) << r.name;
        std::vector<std::string> expected;
        // For delplu with 92 this gives PLW S 5 10 10 three times, as that description does not
        // carry a selector.
        for (size_t i = 0; i < r.count; ++i) expected.insert(expected.end(), r.descriptions.begin(), r.descriptions.end());
        EXPECT_EQ(TextsOf("ExeCmdDirect"), expected) << r.name;
        // Must stop on a wrong count, since front() of an empty list is undefined.
        ASSERT_EQ(scale.requests.size(), r.count) << r.name;
        const std::vector<uint8_t>& first = scale.requests.front().bytes;
        // Compares the header alone, so that the picture and label data and the check byte need
        // not be known here. The iterator step needs a request of at least seven bytes.
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 7), Bytes(r.firstHeader)) << r.name;
    }
    for (const char* f : {"catalogue-logo.bmp", "catalogue-format.bmp", "catalogue-label.lbl", "catalogue-out.bmp"})
        std::remove(f);
}

}  // namespace

// A short fault soak of VandDll.dll as a Windows caller loads it, against a
// vand-sim of its own that spoils replies at random (its --fault KIND:p=P
// rules, seeded by --seed).
//
// Usage: wine_soak serial|gateway COM SCALE | udp PORT SCALE
//
// The faults are the simulator's and cannot be switched off from here, so any
// call may fail. What holds whatever they do: every code is one of the
// header's; a read gives the lines of its own records in order, never past
// the room of its range, all of them with code 0, and a record that a write
// stored with code 0 (or that a read showed since) reads back the same; the
// process holds as many handles at the end as before the link was opened; the
// trace log is numbered without a gap and its ExeCmd exit lines give the codes
// the calls returned, in order. VANDDLL_SOAK_SEED replays another plan.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "soak/soak_random.h"
#include "support/result_codes.h"
#include "vanddll.h"

namespace {

constexpr int kCalls = 300;
constexpr int kFirst = 1, kLast = 30;
constexpr size_t kLineLength = 67;  // a PLU line without its CR LF
constexpr size_t kGuard = 256;

int g_failures = 0;
uint32_t g_seed = 0;

void Fail(int call, const char* what, const std::string& detail = "") {
    ++g_failures;
    std::printf("FAIL call %d: %s%s%s (seed %u)\n", call, what, detail.empty() ? "" : ": ", detail.c_str(),
                static_cast<unsigned>(g_seed));
}

template <typename Fn>
Fn Entry(HMODULE lib, const char* name) {
    Fn p = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    if (p == nullptr) Fail(-1, "no export", name);
    return p;
}
#define ENTRY(name) Entry<decltype(&::name)>(lib, #name)

// The handles the process holds, found by asking each possible value: the
// count that GetProcessHandleCount gives is not there on every system.
int OpenHandles() {
    int n = 0;
    DWORD flags = 0;
    for (ULONG_PTR h = 4; h < 65536; h += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
    return n;
}

std::string ReadFile(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

class WineSoak {
public:
    WineSoak(HMODULE lib, int scale, uint32_t seed)
        : scale_(scale), seed_(seed), plr_(Entry<decltype(&::plr)>(lib, "plr")),
          plw_(Entry<decltype(&::plw)>(lib, "plw")), bloq_(Entry<decltype(&::bloq)>(lib, "bloq")),
          clrgt_(Entry<decltype(&::clrgt)>(lib, "clrgt")), pass_(Entry<decltype(&::pass)>(lib, "pass")) {}
    bool Ready() const { return plr_ && plw_ && bloq_ && clrgt_ && pass_; }

    // Reads every record until each range reads whole: what the scale holds
    // at the start, or what it holds in the end against what was learnt.
    void ReadAll(int call) {
        for (int lo = kFirst; lo <= kLast; lo += 10)
            for (int attempt = 0; attempt < 5 && Read(call, lo, lo + 9) != 0; ++attempt) {
            }
        for (int r = kFirst; r <= kLast; ++r)
            if (known_.count(r) == 0) Fail(call, "a record never read whole", std::to_string(r));
    }

    void Call(int index) {
        soak::Dice dice(seed_, 0x57494E45u, static_cast<uint32_t>(index));
        const uint32_t op = dice.Below(100);
        const int n = dice.Between(1, op < 50 ? 8 : 6);
        const int lo = kFirst + static_cast<int>(dice.Below(static_cast<uint32_t>(kLast - kFirst + 2 - n)));
        if (op < 50) {
            Read(index, lo, lo + n - 1);
        } else if (op < 85) {
            Write(index, dice, lo, lo + n - 1);
        } else if (op < 90) {
            Checked(index, bloq_('S', scale_));
        } else if (op < 95) {
            Checked(index, clrgt_('S', scale_, dice.Between(0, 7)));
        } else {
            char password[7];
            for (int i = 0; i < 6; ++i) password[i] = static_cast<char>('1' + dice.Below(9));
            password[6] = '\0';
            Checked(index, pass_('S', scale_, password));
        }
    }

    const std::vector<int>& Codes() const { return codes_; }

private:
    int Checked(int call, int code) {
        codes_.push_back(code);
        if (!IsHeaderCode(code)) Fail(call, "a code the header does not name", std::to_string(code));
        return code;
    }

    int Read(int call, int lo, int hi) {
        const size_t room = static_cast<size_t>(hi - lo + 1) * (kLineLength + 2) + 1;
        std::vector<char> buffer(room + kGuard, static_cast<char>(0xA5));
        const int code = Checked(call, plr_('S', scale_, lo, hi, buffer.data(), 0));
        for (size_t i = room; i < buffer.size(); ++i)
            if (buffer[i] != static_cast<char>(0xA5)) {
                Fail(call, "the read wrote past the room of its range");
                return code;
            }
        int lines = 0;
        if (buffer[0] != static_cast<char>(0xA5)) {
            const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, room));
            if (end == nullptr) {
                Fail(call, "no NUL within the room of the range");
                return code;
            }
            const std::string text(buffer.data(), static_cast<size_t>(end - buffer.data()));
            size_t at = 0;
            for (int r = lo; at < text.size(); ++r, ++lines, at += kLineLength + 2) {
                char head[16];
                std::snprintf(head, sizeof head, "S %02d %06d ", scale_, r);
                const std::string line = text.substr(at, kLineLength);
                if (r > hi || text.compare(at, std::strlen(head), head) != 0 || line.size() != kLineLength ||
                    text.compare(at + kLineLength, 2, "\r\n") != 0) {
                    Fail(call, "a line that is not its record's", text.substr(at, 80));
                    return code;
                }
                const auto k = known_.find(r);
                if (k != known_.end() && k->second != line) {
                    Fail(call, "a record reads other than it was stored", line + " | stored " + k->second);
                    return code;
                }
                known_[r] = line;
            }
        }
        if (code == 0 && lines != hi - lo + 1) Fail(call, "code 0 without every line");
        return code;
    }

    void Write(int call, soak::Dice& dice, int lo, int hi) {
        std::string text;
        std::map<int, std::string> lines;
        for (int r = lo; r <= hi; ++r) {
            char name[25];
            for (int i = 0; i < 24; ++i)
                name[i] = i < 12 ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -"[dice.Below(38)] : ' ';
            name[24] = '\0';
            char line[128];
            std::snprintf(line, sizeof line, "S %02d %06d %d %d %s %06d %02X 00%06d %d %d %d %d", scale_, r,
                          dice.Between(0, 1), dice.Between(0, 3), name, dice.Between(0, 999999),
                          dice.Between(0, 63), dice.Between(0, 999999), dice.Between(0, 3), dice.Between(0, 1),
                          dice.Between(0, 3), dice.Between(0, 1));
            lines[r] = line;
            text += std::string(line) + "\r\n";
        }
        const int code = Checked(call, plw_('S', scale_, lo, hi, text.c_str()));
        for (const auto& l : lines) {
            // A failed write may have stored any of its lines: they are
            // learnt again from the next read that shows them.
            if (code == 0) {
                known_[l.first] = l.second;
            } else {
                known_.erase(l.first);
            }
        }
    }

    int scale_;
    uint32_t seed_;
    decltype(&::plr) plr_;
    decltype(&::plw) plw_;
    decltype(&::bloq) bloq_;
    decltype(&::clrgt) clrgt_;
    decltype(&::pass) pass_;
    std::map<int, std::string> known_;
    std::vector<int> codes_;
};

// The log holds numbered lines without a gap, and the exit lines of ExeCmd
// carry the codes the calls returned.
void CheckLog(const std::vector<int>& codes) {
    const std::string text = ReadFile("DezavOdod.old") + ReadFile("DezavOdod.log");
    static const char kExit[] = "|ExeCmd    |Exit ExeCmd with code ";
    std::vector<int> traced;
    long last = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        // The rest of a message whose text held a line end.
        if (digits < 4 || digits >= line.size() || line[digits] != ':') continue;
        const long number = std::strtol(line.c_str(), nullptr, 10);
        if (last >= 0 && number != last + 1)
            Fail(-1, "a gap in the log's numbering", std::to_string(last) + " then " + std::to_string(number));
        last = number;
        const size_t exit = line.find(kExit);
        if (exit != std::string::npos) traced.push_back(std::atoi(line.c_str() + exit + sizeof kExit - 1));
    }
    if (traced != codes)
        Fail(-1, "the log's exit codes differ from the codes returned",
             std::to_string(traced.size()) + " traced, " + std::to_string(codes.size()) + " returned");
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: wine_soak serial|gateway COM SCALE | udp PORT SCALE\n");
        return 2;
    }
    const std::string link = argv[1];
    const int where = std::atoi(argv[2]);
    const int scale = std::atoi(argv[3]);
    g_seed = soak::RunSeed();
    DeleteFileA("DezavOdod.log");
    DeleteFileA("DezavOdod.old");

    HMODULE lib = LoadLibraryA("VandDll.dll");
    if (lib == nullptr) {
        std::printf("FAIL: LoadLibraryA(\"VandDll.dll\") failed, error %lu\n", GetLastError());
        return 1;
    }
    auto setdebugFn = ENTRY(setdebug);
    auto settimeoutsFn = ENTRY(settimeouts);
    auto openportFn = ENTRY(openport);
    auto closeportFn = ENTRY(closeport);
    auto opensocketFn = ENTRY(opensocket);
    auto closesocketsFn = ENTRY(closesockets);
    WineSoak soak(lib, scale, g_seed);
    if (!setdebugFn || !settimeoutsFn || !openportFn || !closeportFn || !opensocketFn || !closesocketsFn ||
        !soak.Ready())
        return 1;

    auto open = [&]() {
        if (link == "udp") {
            settimeoutsFn(0, 2, -1);
            return opensocketFn("127.0.0.1", 0, where);
        }
        // The serial time-out counts whole seconds; the gateway's milliseconds.
        settimeoutsFn(link == "gateway" ? 300 : 0, 1, -1);
        return openportFn(where - 1, 12, 0, 4, 0, 0, link == "gateway" ? 0 : 1);
    };
    auto close = [&]() { return link == "udp" ? closesocketsFn() : closeportFn(); };
    // The system keeps a handle or two from the first port or socket opened
    // in a process (its driver, its socket library): counted after one link
    // came and went, only what the library holds makes a difference.
    if (open() == 0) close();
    const int handlesBefore = OpenHandles();
    setdebugFn(1, 0, 0, 1);
    const int opened = open();
    if (opened != 0) {
        std::printf("FAIL: the link did not open: %d\n", opened);
        return 1;
    }
    soak.ReadAll(-1);
    for (int i = 0; i < kCalls; ++i) soak.Call(i);
    soak.ReadAll(kCalls);
    close();
    setdebugFn(0, 0, 0, 0);
    const int handlesAfter = OpenHandles();
    if (handlesAfter != handlesBefore)
        Fail(-1, "handles leaked", std::to_string(handlesBefore) + " before, " + std::to_string(handlesAfter) + " after");
    CheckLog(soak.Codes());

    std::map<int, int> counts;
    for (int c : soak.Codes()) ++counts[c];
    std::string summary;
    for (const auto& c : counts) summary += " " + std::to_string(c.first) + ":" + std::to_string(c.second);
    std::printf("wine soak %s: %d calls, %d handles before and after, codes%s; seed %u\n", link.c_str(),
                static_cast<int>(soak.Codes().size()), handlesAfter, summary.c_str(), static_cast<unsigned>(g_seed));
    FreeLibrary(lib);
    if (g_failures != 0) {
        std::printf("wine_soak %s: %d failure(s)\n", link.c_str(), g_failures);
        return 1;
    }
    std::printf("wine_soak %s: all checks passed\n", link.c_str());
    return 0;
}

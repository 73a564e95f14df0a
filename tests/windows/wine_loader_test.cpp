// SPDX-License-Identifier: MIT
// VandDll.dll as a Windows caller sees it: loaded by name, entries resolved by
// ordinal and by name, called through __stdcall pointers, the trace log
// written by the library's own thread, and unloads with that thread running.
//
// Usage: wine_loader_test MODE [ARGS]
//   exports            names, ordinals, stack cleanup, settings, no-link results
//   log                setdebug on/off, the lines it leaves in DezavOdod.log
//   unload             FreeLibrary while the log thread runs, then load again
//   exit               starts "exit-child" and checks the log it left behind
//   exit-child         queues lines and leaves the process with the thread running
//   serial COM [SCALE] plr/plw, a logo and a label over port COM<COM>, served by vand-sim
//   gateway COM [SCALE] ifack, then the same through vand-sim's gateway box
//   udp PORT [SCALE]   the same over UDP to vand-sim on 127.0.0.1:PORT
//   mistakes PORT      every export with the caller's mistakes, over UDP
//   survey COM         ltest and analin over COM<COM>, vand-sim serving the
//                      sample line (scales 1 to 3, address 4 silent)
//   gateway-survey COM analin through vand-sim's gateway box, scales 1 and 2
//                      on its first line and 3 on its second
//   gateway-faults COM reads, writes and special commands through vand-sim's
//                      gateway box, a misbehaving scale for each of its faults
//
// Runs in the current directory, which must hold VandDll.dll beside this
// program; exits 0 when every check held, 1 otherwise, printing each failure.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/caller_mistakes.h"
#include "support/picture_files.h"
#include "vanddll.h"

namespace {

int g_failures = 0;

void fail(const char* file, int line, const char* fmt, ...) {
    ++g_failures;
    std::fprintf(stdout, "FAIL %s:%d: ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

#define CHECK(cond)                                           \
    do {                                                      \
        if (!(cond)) fail(__FILE__, __LINE__, "%s", #cond);   \
    } while (0)
#define CHECK_EQ_INT(actual, expected)                                                         \
    do {                                                                                       \
        const long long a_ = (long long)(actual), e_ = (long long)(expected);                  \
        if (a_ != e_) fail(__FILE__, __LINE__, "%s is %lld, expected %lld", #actual, a_, e_); \
    } while (0)
#define CHECK_MSG(cond, ...)                                 \
    do {                                                     \
        if (!(cond)) fail(__FILE__, __LINE__, __VA_ARGS__);  \
    } while (0)

// ------------------------------------------------------------------ the export list

struct ExportEntry {
    const char* name;
    int ordinal;
    int argCount;
};

const ExportEntry kExports[] = {
#define VANDDLL_EXPORT(name, ordinal, arguments, names) {#name, ordinal, int(sizeof(arguments)) - 1},
#include "interface/export_table.inc"
#undef VANDDLL_EXPORT
};
const int kExportCount = int(sizeof kExports / sizeof kExports[0]);

// ------------------------------------------------------------------ message boxes
// The library may only show boxes for failures of its own machinery, and none
// of these runs should have any. Its import of MessageBoxA is redirected here
// so that a box is counted and reported instead of waiting for a user.

volatile LONG g_boxes = 0;

int WINAPI countingMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    InterlockedIncrement(&g_boxes);
    std::fprintf(stdout, "message box: [%s] %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stdout);
    return IDOK;
}

// Replaces every import slot of module that holds target; returns the number
// of slots replaced.
int redirectImport(HMODULE module, void* target, void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return 0;
    int replaced = 0;
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
         ++desc) {
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk); slot->u1.Function;
             ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != target) continue;
            DWORD old = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old)) continue;
            slot->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
            ++replaced;
        }
    }
    return replaced;
}

HMODULE loadLibrary() {
    HMODULE lib = LoadLibraryA("VandDll.dll");
    if (!lib) {
        fail(__FILE__, __LINE__, "LoadLibraryA(\"VandDll.dll\") failed, error %lu", GetLastError());
        return nullptr;
    }
    void* box = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA"));
    if (box) redirectImport(lib, box, reinterpret_cast<void*>(&countingMessageBox));
    return lib;
}

template <typename Fn>
Fn entry(HMODULE lib, const char* name) {
    auto p = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    if (!p) fail(__FILE__, __LINE__, "no export named %s", name);
    return p;
}
#define ENTRY(lib, name) entry<decltype(&::name)>(lib, #name)

// ------------------------------------------------------------------ stack cleanup probe
// Calls fn with count 32-bit arguments pushed right to left, as a __stdcall
// caller does, and measures the stack pointer across the call: a callee that
// removes its arguments leaves it where it was before they were pushed. ESI and
// EDI are loaded with marks before the call; the callee must preserve them.
//   *espDelta  ESP after the call minus ESP before the pushes (0 when clean)
//   *regsLost  1 when ESI or EDI did not survive the call
#if defined(__i386__)
extern "C" int vandProbeCall(const void* fn, int count, const intptr_t* args, int* espDelta, int* regsLost)
    asm("vand_probe_call");

asm(R"(
    .text
    .p2align 4
    .globl vand_probe_call
vand_probe_call:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  %esp, %ebx
    movl  12(%ebp), %ecx
    movl  16(%ebp), %edx
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%edx,%ecx,4)
    jmp   1b
2:  movl  $0x5a5a1234, %esi
    movl  $0xa5a54321, %edi
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %ebx, %ecx
    movl  20(%ebp), %edx
    movl  %ecx, (%edx)
    xorl  %ecx, %ecx
    cmpl  $0x5a5a1234, %esi
    setne %cl
    cmpl  $0xa5a54321, %edi
    setne %dl
    orb   %dl, %cl
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    movl  %ebx, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
#else
// x86-64 has one calling convention, in which the caller removes what it
// passed and the callee keeps RSI and RDI: there is no cleanup to measure, and
// the compiler's own call is the caller's. Arguments past the callee's count
// sit unread in registers or the caller's stack.
int vandProbeCall(const void* fn, int, const intptr_t* args, int* espDelta, int* regsLost) {
    using Call = int(VANDDLL_API*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    const auto call = reinterpret_cast<Call>(const_cast<void*>(fn));
    *espDelta = 0;
    *regsLost = 0;
    return call(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
}
#endif

// ------------------------------------------------------------------ files and log lines

std::string readFile(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

struct LogLine {
    long number;
    std::string afterTime;  // marker onwards, without CR LF
};

// Splits DezavOdod.log into its status messages: "NNNN:HH:MM:SS,mmm" then the
// rest of the line. Lines of another shape (the empty line after a system
// error text) are kept with number -1.
std::vector<LogLine> readLog() {
    std::vector<LogLine> lines;
    const std::string text = readFile("DezavOdod.log");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        LogLine entry{-1, line};
        const size_t colon = line.find(':');
        bool shaped = colon != std::string::npos && colon >= 4 && line.size() >= colon + 13;
        for (size_t i = 0; shaped && i < colon; ++i) shaped = line[i] >= '0' && line[i] <= '9';
        if (shaped) {
            const char* t = line.c_str() + colon + 1;  // HH:MM:SS,mmm
            static const char pattern[] = "dd:dd:dd,ddd";
            for (int i = 0; shaped && i < 12; ++i)
                shaped = pattern[i] == 'd' ? (t[i] >= '0' && t[i] <= '9') : t[i] == pattern[i];
        }
        if (shaped) {
            entry.number = std::strtol(line.c_str(), nullptr, 10);
            entry.afterTime = line.substr(colon + 13);
        }
        lines.push_back(entry);
    }
    return lines;
}

// The settimeouts line as the log shows it after the time stamp.
// The function name field is 10 characters wide: "settimeouts" loses its s.
std::string timeoutLine(int timeout, int retries, int numM) {
    char text[128];
    std::snprintf(text, sizeof text, "|IS|2|settimeout|    Timeout: %d Rein: %d NumM: %d", timeout, retries,
                  numM);
    return text;
}

// Index of the first line at or after from whose text is want, or -1.
int findLine(const std::vector<LogLine>& lines, const std::string& want, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].afterTime == want) return int(i);
    return -1;
}

int countLines(const std::vector<LogLine>& lines, const std::string& want) {
    int n = 0;
    for (const auto& l : lines) n += l.afterTime == want;
    return n;
}

// Every numbered line has a larger number than the one before it.
void checkAscending(const std::vector<LogLine>& lines) {
    long last = 0;
    for (const auto& l : lines) {
        if (l.number < 0) continue;
        CHECK_MSG(l.number > last, "log line %ld follows line %ld", l.number, last);
        last = l.number;
    }
}

// The log is read only while no monitor thread runs: the writer opens the
// file without sharing, so a reader at the wrong moment would cost it a batch.
void removeLogs() {
    DeleteFileA("DezavOdod.log");
    DeleteFileA("DezavOdod.old");
}

// ------------------------------------------------------------------ mode: exports

// Arguments that every export takes safely with no link open. Modes and
// scales are deliberately odd; buffers are large and writable.
char g_readBuffer[65536];
char g_kinds[256];
char g_info[8192];
const char g_emptyText[] = "";
const char g_password[] = "123456";
const char g_missingFile[] = "no such dir\\missing.bmp";
const char g_badAddress[] = "not an address";
const int32_t g_keepAll[4] = {-1, -1, -1, -1};

const int kAny = INT32_MIN;  // result not pinned down for this entry

struct ProbeCase {
    const char* name;
    intptr_t args[7];
    int expected;
};

#define P(x) reinterpret_cast<intptr_t>(x)
const ProbeCase kProbeCases[] = {
    {"iniport", {98}, 1},  // COM99 does not exist
    {"closeport", {}, kAny},  // after the failed iniport above
    {"cfg", {'x', -7, 3, P(g_readBuffer)}, 1},
    {"car", {'S', 5, 12, 10, P(g_readBuffer)}, 1},
    {"caw", {'T', 300, 0, 0, P(g_emptyText)}, 1},
    {"famr", {0x12345678, 1, -5, 5, P(g_readBuffer)}, 1},
    {"famw", {'s', 1, 1, 1, P(g_emptyText)}, 1},
    {"pldr", {'t', 1, 1, 2, P(g_readBuffer)}, 1},
    {"pldw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"acvnr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"acplr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"cdir", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"chor", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"relr", {'S', 1, P(g_readBuffer)}, 1},
    {"relw", {'S', 1, P(g_emptyText)}, 1},
    {"plr", {'S', 5, 10, 12, P(g_readBuffer), 95}, 1},
    {"plw", {'S', 5, 10, 12, P(g_emptyText)}, 1},
    {"cbr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"cbw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"totvnxr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"opvnxr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"fimr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"fimw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"vnr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"vnw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"lotr", {'S', 1, 3, 9, P(g_readBuffer)}, 1},
    {"lotw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"prplr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"prplw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"mermr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"clrmerm", {'S', 1, 1}, 1},
    {"cmdr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"clrcmd", {'S', 1, 0}, 1},
    {"cfgmr", {'S', 1, 2, P(g_readBuffer)}, 1},
    {"cfgmw", {'S', 1, 2, P(g_emptyText)}, 1},
    {"ivar", {'S', 1, 0, 8, P(g_readBuffer)}, 1},
    {"ivaw", {'S', 1, 0, 3, P(g_emptyText)}, 1},
    {"clrvnx", {'S', 1}, 1},
    {"tcadr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"tcadw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"tlotr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"tlotw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"cor", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"cow", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"bobr", {'S', 1, 1, 2, P(g_readBuffer), 3}, 1},
    {"bobw", {'S', 1, 1, 2, P(g_emptyText), 9}, 1},
    {"bloq", {'S', 1}, 1},
    {"clrgt", {'S', 1, 2}, 1},
    {"openport", {98, 12, 0, 4, 0, 0, 7}, 1},  // device type 7 is a Direct line: only COM99 is missing
    {"ltest", {P(g_readBuffer)}, kAny},
    {"delplu", {'S', 1, 1, 3, 0}, 1},
    {"setdebug", {0, 0, 0, 0}, 0},
    {"epromr", {P(g_readBuffer)}, 1},
    {"epromw", {P(g_emptyText)}, 1},
    {"epldr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"epldw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"ifack", {}, 2},
    {"racr", {'S', 1, 1, 2, P(g_readBuffer)}, 1},
    {"racw", {'S', 1, 1, 2, P(g_emptyText)}, 1},
    {"logor", {'S', 1, P(g_missingFile)}, 1},
    {"logow", {'S', 1, P(g_missingFile)}, 1},
    {"formr", {'S', 1, P(g_missingFile)}, 1},
    {"formw", {'S', 1, P(g_missingFile)}, 1},
    {"pass", {'S', 1, P(g_password)}, 1},
    {"labelw", {'S', 1, 3, P(g_missingFile)}, 1},
    {"label_er", {'S', 1, 3}, 1},
    {"labelr", {'S', 1, 3, P(g_missingFile)}, 1},
    {"opensocket", {P(g_badAddress), 0, 4001}, -1},
    {"closesockets", {}, 0},
    {"versiobal", {'S', 1, P(g_readBuffer)}, 1},
    {"settimeouts", {-1, -1, -1}, 1},
    {"setparams", {P(g_keepAll)}, 0},
    {"FDebug", {'S', 1, 0x7fffffff, -1, P(g_readBuffer)}, 1},
    {"Displayr", {'S', 1, P(g_readBuffer)}, 1},
    {"Clau", {0x55aa}, 2},
    {"analin", {P(g_readBuffer), P(g_kinds), P(g_info)}, kAny},
};
#undef P

void checkNamesAndOrdinals(HMODULE lib) {
    CHECK_EQ_INT(kExportCount, 76);
    bool used[128] = {};
    for (const auto& e : kExports) {
        FARPROC byName = GetProcAddress(lib, e.name);
        FARPROC byOrdinal = GetProcAddress(lib, MAKEINTRESOURCEA(e.ordinal));
        CHECK_MSG(byName != nullptr, "%s is not exported by name", e.name);
        CHECK_MSG(byOrdinal != nullptr, "ordinal %d (%s) is not exported", e.ordinal, e.name);
        CHECK_MSG(byName == byOrdinal, "%s: the name and ordinal %d resolve to different entries", e.name,
                  e.ordinal);
        if (e.ordinal > 0 && e.ordinal < 128) used[e.ordinal] = true;
    }
    // Nothing else answers to an ordinal, nor to a decorated name.
    for (int ordinal = 1; ordinal < 128; ++ordinal) {
        if (used[ordinal]) continue;
        CHECK_MSG(GetProcAddress(lib, MAKEINTRESOURCEA(ordinal)) == nullptr, "unexpected export at ordinal %d",
                  ordinal);
    }
    for (const char* decorated : {"_plr@24", "plr@24", "_settimeouts@12", "_iniport"})
        CHECK_MSG(GetProcAddress(lib, decorated) == nullptr, "decorated name %s is exported", decorated);
}

void checkStackCleanup(HMODULE lib) {
    CHECK_EQ_INT(int(sizeof kProbeCases / sizeof kProbeCases[0]), kExportCount);
    for (const auto& e : kExports) {
        const ProbeCase* pc = nullptr;
        for (const auto& c : kProbeCases)
            if (std::strcmp(c.name, e.name) == 0) pc = &c;
        if (!pc) {
            fail(__FILE__, __LINE__, "no probe case for %s", e.name);
            continue;
        }
        const void* fn = reinterpret_cast<const void*>(GetProcAddress(lib, MAKEINTRESOURCEA(e.ordinal)));
        if (!fn) continue;  // reported by checkNamesAndOrdinals
        int espDelta = 0x7777, regsLost = 0x7777;
        const int result = vandProbeCall(fn, e.argCount, pc->args, &espDelta, &regsLost);
        CHECK_MSG(espDelta == 0, "%s (%d arguments): ESP moved by %d bytes across the call", e.name, e.argCount,
                  espDelta);
        CHECK_MSG(regsLost == 0, "%s: ESI or EDI not preserved", e.name);
        if (pc->expected != kAny)
            CHECK_MSG(result == pc->expected, "%s returned %d with no link open, expected %d", e.name, result,
                      pc->expected);
    }
}

void checkSettings(HMODULE lib) {
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto setparamsFn = ENTRY(lib, setparams);
    if (!settimeoutsFn || !setparamsFn) return;
    CHECK_EQ_INT(settimeoutsFn(-1, -1, -1), 1);
    CHECK_EQ_INT(setparamsFn(nullptr), 11115);  // a required pointer was not given
    const int32_t keep[4] = {-1, -1, -1, -1};
    CHECK_EQ_INT(setparamsFn(keep), 0);
    const int32_t values[4] = {-5, 2, 0, 7};
    CHECK_EQ_INT(setparamsFn(values), 0);
}

int modeExports() {
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    checkNamesAndOrdinals(lib);
    checkStackCleanup(lib);
    checkSettings(lib);
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ mode: log

int modeLog() {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto plrFn = ENTRY(lib, plr);
    if (!setdebugFn || !settimeoutsFn || !plrFn) return 1;

    // Off at load: nothing is queued and no file appears.
    CHECK_EQ_INT(settimeoutsFn(-1, -1, -1), 1);
    CHECK_EQ_INT(setdebugFn(1, 1, 1, 1), 0);
    CHECK_EQ_INT(setdebugFn(1, 1, 1, 1), 0);  // a second start changes only the flags
    CHECK_EQ_INT(settimeoutsFn(-1, -1, -1), 1);
    CHECK_EQ_INT(plrFn('S', 5, 10, 12, g_readBuffer, 0), 1);
    CHECK_EQ_INT(settimeoutsFn(4500, 2, -3), 1);
    // The stop writes what was queued before it.
    CHECK_EQ_INT(setdebugFn(0, 0, 0, 0), 0);

    std::vector<LogLine> lines = readLog();
    const int first = findLine(lines, timeoutLine(6000, 3, 12));
    CHECK_MSG(first >= 0, "no default settimeouts line in DezavOdod.log");
    if (first >= 0) CHECK_EQ_INT(lines[first].number, 1);  // the call made while off was not counted
    CHECK_EQ_INT(countLines(lines, timeoutLine(6000, 3, 12)), 1);
    CHECK_MSG(findLine(lines, timeoutLine(4500, 2, 12), first + 1) > first, "settimeouts lines out of order");
    checkAscending(lines);

    // While off, lines are neither written nor kept; on again, a new thread writes.
    CHECK_EQ_INT(settimeoutsFn(7000, -1, -1), 1);
    CHECK_EQ_INT(setdebugFn(1, 0, 0, 0), 0);
    CHECK_EQ_INT(settimeoutsFn(7001, -1, -1), 1);  // kind 2 needs the info flag
    CHECK_EQ_INT(setdebugFn(1, 1, 0, 0), 0);
    CHECK_EQ_INT(settimeoutsFn(-1, -1, -1), 1);
    CHECK_EQ_INT(setdebugFn(0, 0, 0, 0), 0);
    lines = readLog();
    CHECK_EQ_INT(countLines(lines, timeoutLine(7000, 2, 12)), 0);
    CHECK_EQ_INT(countLines(lines, timeoutLine(7001, 2, 12)), 1);
    checkAscending(lines);

    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ mode: unload

const int kBurst = 300;

int modeUnload() {
    removeLogs();
    for (int round = 0; round < 2; ++round) {
        HMODULE lib = loadLibrary();
        if (!lib) return 1;
        auto setdebugFn = ENTRY(lib, setdebug);
        auto settimeoutsFn = ENTRY(lib, settimeouts);
        if (!setdebugFn || !settimeoutsFn) return 1;
        CHECK_EQ_INT(setdebugFn(1, 1, 1, 1), 0);
        // A burst, so that the thread is likely busy with a batch at the unload.
        for (int i = 0; i < kBurst; ++i) settimeoutsFn(10000 * (round + 1) + i, -1, -1);
        CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
        CHECK_MSG(GetModuleHandleA("VandDll.dll") == nullptr, "VandDll.dll still loaded after FreeLibrary");

        // Every line queued before the unload is in the file, once, in order,
        // and numbering starts again with each load.
        const std::vector<LogLine> lines = readLog();
        int at = -1;
        for (int i = 0; i < kBurst; ++i) {
            const std::string want = timeoutLine(10000 * (round + 1) + i, 3, 12);
            const int found = findLine(lines, want, size_t(at + 1));
            CHECK_MSG(found > at, "round %d: line %d of the burst missing or out of order", round, i);
            CHECK_EQ_INT(countLines(lines, want), 1);
            if (found < 0) break;
            if (i == 0) CHECK_EQ_INT(lines[found].number, 1);
            at = found;
        }
    }
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ mode: exit

int modeExitChild() {
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    if (!setdebugFn || !settimeoutsFn) return 1;
    setdebugFn(1, 1, 1, 1);
    for (int i = 0; i < kBurst; ++i) settimeoutsFn(20000 + i, -1, -1);
    // The writer is given time to drain: under Wine a child process cannot
    // open files any more once its exit has begun, so lines still queued at
    // that moment would be lost there (Windows writes them at process detach).
    Sleep(500);
    // Leaves with the monitor thread running and the library still loaded.
    std::fflush(stdout);
    ExitProcess(g_boxes == 0 ? 0 : 3);
}

int modeExit(const char* self) {
    removeLogs();
    std::string command = std::string("\"") + self + "\" exit-child";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fail(__FILE__, __LINE__, "cannot start the child, error %lu", GetLastError());
        return 1;
    }
    // Bounded only so that a hang is reported here rather than by the driver.
    const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    CHECK_MSG(waited == WAIT_OBJECT_0, "the child did not end (wait result %lu)", waited);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CHECK_EQ_INT(code, 0);

    const std::vector<LogLine> lines = readLog();
    int at = -1;
    for (int i = 0; i < kBurst; ++i) {
        const int found = findLine(lines, timeoutLine(20000 + i, 3, 12), size_t(at + 1));
        CHECK_MSG(found > at, "line %d of the child's burst missing or out of order", i);
        if (found < 0) break;
        at = found;
    }
    checkAscending(lines);
    return 0;
}

// ------------------------------------------------------------------ modes: serial, udp
// A real transfer against vand-sim: read PLU records 10 and 11, write record
// 11's fields as record 10, read record 10 back.

std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    const char* p = text;
    while (*p) {
        const char* end = std::strstr(p, "\r\n");
        if (!end) {
            lines.emplace_back(p);
            break;
        }
        lines.emplace_back(p, end);
        p = end + 2;
    }
    return lines;
}

// The line with its record number (the digits from position 5, kept at their
// width) replaced by record.
std::string withRecordNumber(const std::string& line, int record) {
    size_t width = 0;
    while (5 + width < line.size() && line[5 + width] >= '0' && line[5 + width] <= '9') ++width;
    std::string digits = std::to_string(record);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return line.substr(0, 5) + digits + line.substr(5 + width);
}

void transferRoundTrip(HMODULE lib, int scale) {
    auto plrFn = ENTRY(lib, plr);
    auto plwFn = ENTRY(lib, plw);
    if (!plrFn || !plwFn) return;
    static char buffer[65536];

    std::memset(buffer, 0x55, sizeof buffer);
    CHECK_EQ_INT(plrFn('S', scale, 10, 11, buffer, 0), 0);
    buffer[sizeof buffer - 1] = 0;
    const std::vector<std::string> read = splitLines(buffer);
    CHECK_EQ_INT(read.size(), 2);
    if (read.size() != 2) return;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "S %02d ", scale);
    for (const auto& line : read) CHECK_MSG(line.compare(0, 5, prefix) == 0, "unexpected line \"%s\"", line.c_str());

    const std::string written = withRecordNumber(read[1], 10);
    const std::string text = written + "\r\n";
    CHECK_EQ_INT(plwFn('S', scale, 10, 10, text.c_str()), 0);

    std::memset(buffer, 0x55, sizeof buffer);
    CHECK_EQ_INT(plrFn('S', scale, 10, 10, buffer, 0), 0);
    buffer[sizeof buffer - 1] = 0;
    const std::vector<std::string> back = splitLines(buffer);
    CHECK_EQ_INT(back.size(), 1);
    if (back.size() == 1)
        CHECK_MSG(back[0] == written, "record 10 reads back as \"%s\", written \"%s\"", back[0].c_str(),
                  written.c_str());
}

// A logo and a label written from files and read back into files, which must
// come back byte for byte. A gateway box's label frames name no label, so
// through one only label 0 is addressed.
void pictureRoundTrip(HMODULE lib, int scale, int labelNumber) {
    auto logowFn = ENTRY(lib, logow);
    auto logorFn = ENTRY(lib, logor);
    auto labelwFn = ENTRY(lib, labelw);
    auto labelrFn = ENTRY(lib, labelr);
    if (!logowFn || !logorFn || !labelwFn || !labelrFn) return;
    const testfiles::Bytes logo = testfiles::PictureBitmap(48, 0x3C);
    const testfiles::Bytes label = testfiles::LabelFile(70);
    CHECK(testfiles::WriteFile("logo-in.bmp", logo));
    CHECK(testfiles::WriteFile("label-in.lbl", label));
    // An older file of the name is replaced by the complete one.
    CHECK(testfiles::WriteFile("logor.bmp", testfiles::Bytes(3, 'x')));

    CHECK_EQ_INT(logowFn('S', scale, "logo-in.bmp"), 0);
    CHECK_EQ_INT(logorFn('S', scale, nullptr), 0);
    CHECK_MSG(testfiles::ReadFile("logor.bmp") == logo, "logor.bmp differs from the logo written");
    CHECK_EQ_INT(labelwFn('S', scale, labelNumber, "label-in.lbl"), 0);
    CHECK_EQ_INT(labelrFn('S', scale, labelNumber, "label-out.lbl"), 0);
    CHECK_MSG(testfiles::ReadFile("label-out.lbl") == label, "label-out.lbl differs from the label written");
    CHECK(!testfiles::FileExists("logor.bmp.part") && !testfiles::FileExists("label-out.lbl.part"));
}

// Paths that take no file are refused before the first record is read, and
// what stands there stays: a folder, a device, a read-only file. A file that
// is replaced keeps its attributes.
void pictureTargets(HMODULE lib, int scale, int labelNumber) {
    auto logorFn = ENTRY(lib, logor);
    auto labelrFn = ENTRY(lib, labelr);
    if (!logorFn || !labelrFn) return;
    CHECK(CreateDirectoryA("a folder", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    CHECK_EQ_INT(logorFn('S', scale, "a folder"), VANDDLL_E_BITMAP);
    CHECK_EQ_INT(labelrFn('S', scale, labelNumber, "a folder"), VANDDLL_E_LABEL_CREATE);
    const DWORD folder = GetFileAttributesA("a folder");
    CHECK(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) != 0);
    CHECK(!testfiles::FileExists("a folder.part"));
    CHECK_EQ_INT(logorFn('S', scale, "NUL"), VANDDLL_E_BITMAP);
    CHECK_EQ_INT(labelrFn('S', scale, labelNumber, "NUL"), VANDDLL_E_LABEL_CREATE);

    const testfiles::Bytes old(3, 'o');
    CHECK(testfiles::WriteFile("read-only.bmp", old));
    CHECK(SetFileAttributesA("read-only.bmp", FILE_ATTRIBUTE_READONLY));
    CHECK_EQ_INT(logorFn('S', scale, "read-only.bmp"), VANDDLL_E_BITMAP);
    CHECK_MSG(testfiles::ReadFile("read-only.bmp") == old, "the read-only file was written");
    CHECK(SetFileAttributesA("read-only.bmp", FILE_ATTRIBUTE_NORMAL));

    CHECK(testfiles::WriteFile("hidden.bmp", old));
    CHECK(SetFileAttributesA("hidden.bmp", FILE_ATTRIBUTE_HIDDEN));
    CHECK_EQ_INT(logorFn('S', scale, "hidden.bmp"), 0);
    const DWORD hidden = GetFileAttributesA("hidden.bmp");
    CHECK_MSG(hidden != INVALID_FILE_ATTRIBUTES && (hidden & FILE_ATTRIBUTE_HIDDEN) != 0,
              "hidden.bmp lost its attribute: %lx", static_cast<unsigned long>(hidden));
    CHECK(testfiles::ReadFile("hidden.bmp").size() == 1214);
}

// deviceType 1 speaks to the scale directly, 0 through a gateway box.
int modeSerial(int com, int scale, int deviceType) {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto openportFn = ENTRY(lib, openport);
    auto closeportFn = ENTRY(lib, closeport);
    auto ifackFn = ENTRY(lib, ifack);
    if (!setdebugFn || !settimeoutsFn || !openportFn || !closeportFn || !ifackFn) return 1;
    setdebugFn(1, 1, 1, 1);
    settimeoutsFn(3000, -1, -1);
    // 115200 baud, no parity, 8 data bits, one stop bit.
    const int opened = openportFn(com - 1, 12, 0, 4, 0, 0, deviceType);
    CHECK_EQ_INT(opened, 0);
    if (opened == 0) {
        if (deviceType == 0) CHECK_EQ_INT(ifackFn(), 0);
        transferRoundTrip(lib, scale);
        pictureRoundTrip(lib, scale, deviceType == 0 ? 0 : 3);
        pictureTargets(lib, scale, deviceType == 0 ? 0 : 3);
        CHECK_EQ_INT(closeportFn(), 0);
    }
    char opening[64];
    std::snprintf(opening, sizeof opening, "Open Device at COM%d (", com);
    setdebugFn(0, 0, 0, 0);
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_MSG(readFile("DezavOdod.log").find(opening) != std::string::npos, "no \"%s\" line in the log", opening);
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

int modeUdp(int port, int scale) {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto opensocketFn = ENTRY(lib, opensocket);
    auto closesocketsFn = ENTRY(lib, closesockets);
    if (!setdebugFn || !settimeoutsFn || !opensocketFn || !closesocketsFn) return 1;
    setdebugFn(1, 1, 1, 1);
    settimeoutsFn(3000, -1, -1);
    const int opened = opensocketFn("127.0.0.1", 0, port);
    CHECK_EQ_INT(opened, 0);
    if (opened == 0) {
        CHECK_EQ_INT(opensocketFn("127.0.0.1", 0, port), 11111);
        transferRoundTrip(lib, scale);
        pictureRoundTrip(lib, scale, 7);
        pictureTargets(lib, scale, 7);
        CHECK_EQ_INT(closesocketsFn(), 0);
    }
    setdebugFn(0, 0, 0, 0);
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_MSG(readFile("DezavOdod.log").find("Path is not a regular file") != std::string::npos,
              "no refusal of a path in the log");
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ mode: gateway-faults
// vand-sim's gateway box with one misbehaving scale per fault (the test's
// registration gives them): 61 storms ACKs in place of its write answers,
// 62 doubles every ACK, 9 refuses everything, 64 holds every answer back,
// 65 goes on past a read's range, 66 cuts its lines to 20 characters, 67
// names the next scale in its lines. Scale 5 behaves. Every call must end
// as the box's answers allow, and a write's code must say what the scale
// holds.
int modeGatewayFaults(int com) {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto openportFn = ENTRY(lib, openport);
    auto closeportFn = ENTRY(lib, closeport);
    auto plrFn = ENTRY(lib, plr);
    auto plwFn = ENTRY(lib, plw);
    auto bloqFn = ENTRY(lib, bloq);
    auto clrgtFn = ENTRY(lib, clrgt);
    auto passFn = ENTRY(lib, pass);
    if (!settimeoutsFn || !openportFn || !closeportFn || !plrFn || !plwFn || !bloqFn || !clrgtFn || !passFn) return 1;
    settimeoutsFn(300, 1, -1);
    const int opened = openportFn(com - 1, 12, 0, 4, 0, 0, 0);
    CHECK_EQ_INT(opened, 0);
    if (opened != 0) return 1;
    static char buffer[65536];
    auto read = [&](int scale, int expected) {
        std::memset(buffer, 0x55, sizeof buffer);
        CHECK_EQ_INT(plrFn('S', scale, 1, 2, buffer, 0), expected);
        buffer[sizeof buffer - 1] = 0;
        // A read that took no line leaves the buffer as it was.
        return buffer[0] == 0x55 ? std::vector<std::string>{} : splitLines(buffer);
    };

    // Lines the box itself makes, for the scale of each write.
    const std::vector<std::string> model = read(5, 0);
    CHECK_EQ_INT(model.size(), 2);
    if (model.size() != 2) return 1;
    const struct {
        int scale;
        int result;
    } writes[] = {{5, 0}, {61, VANDDLL_E_OTHER_REQUEST}, {62, VANDDLL_E_OTHER_REQUEST}};
    for (const auto& w : writes) {
        std::vector<std::string> lines;
        std::string text;
        for (const std::string& m : model) {
            char scale[3];
            std::snprintf(scale, sizeof scale, "%02d", w.scale);
            std::string line = m.substr(0, 2) + scale + m.substr(4);
            line[16] = line[16] == 'Q' ? 'R' : 'Q';  // the name changes
            lines.push_back(line);
            text += line + "\r\n";
        }
        CHECK_EQ_INT(plwFn('S', w.scale, 1, 2, text.c_str()), w.result);
        const std::vector<std::string> back = read(w.scale, 0);
        for (size_t i = 0; i < lines.size() && i < back.size(); ++i)
            CHECK_MSG((back[i] == lines[i]) == (w.result == 0), "scale %d, record %d reads \"%s\" after code %d",
                      w.scale, int(i + 1), back[i].c_str(), w.result);
    }

    // bloq's answers are held back until the box answers clrgt, with a NAK:
    // neither is clrgt's own answer.
    CHECK_EQ_INT(bloqFn('S', 64), VANDDLL_E_TIMEOUT);
    CHECK_EQ_INT(clrgtFn('S', 9, 2), VANDDLL_E_REFUSED);
    CHECK_EQ_INT(passFn('S', 9, "123456"), VANDDLL_E_REFUSED);
    CHECK_EQ_INT(bloqFn('S', 5), 0);
    // The password frame names scales up to 10; 00 is every scale of the box.
    CHECK_EQ_INT(passFn('S', 50, "123456"), VANDDLL_E_RANGE);

    // Reads: records past the range end the read after its own; cut lines
    // keep their line end; lines of another scale are no read's.
    const std::vector<std::string> past = read(65, VANDDLL_E_OTHER_REQUEST);
    CHECK_EQ_INT(past.size(), 2);
    for (size_t i = 0; i < past.size(); ++i)
        CHECK_MSG(past[i].compare(0, 12, i == 0 ? "S 65 000001 " : "S 65 000002 ") == 0 && past[i].size() == model[i].size(),
                  "scale 65 line %d is \"%s\"", int(i + 1), past[i].c_str());
    const std::vector<std::string> cut = read(66, 0);
    CHECK_EQ_INT(cut.size(), 2);
    for (const std::string& line : cut) CHECK_MSG(line.size() == 20, "scale 66 line \"%s\"", line.c_str());
    CHECK_EQ_INT(read(67, VANDDLL_E_OTHER_SCALE).size(), 0);

    CHECK_EQ_INT(closeportFn(), 0);
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ modes: survey, gateway-survey
// The sample line of tools/sim/line-data: scale 1 an M scale of S entry 2,
// scales 2 and 3 S scales, each counting four scales on the line.

std::string sampleInfo(int number, int scale) {
    static const char* const names[] = {"COUNTER 1", "COUNTER 2", "BACK ROOM"};
    static const char* const kinds[] = {"82", "10", "05"};
    char line[96];
    std::snprintf(line, sizeof line, "T %02d %s %04d 03 06 15 1234 56 %s 00123%d 0018\r\n", number, names[scale - 1],
                  scale * 10, kinds[scale - 1], scale);
    return line;
}

const char kSampleSEntries[] =
    "S0>L?p?\r\nS1>L?p?\r\nS2>L0p5\r\nS3>L?p?\r\nS4>L?p?\r\nS5>L?p?\r\nS6>L?p?\r\nS7>L?p?\r\nS8>L?p?\r\nS9>L?p?\r\n";

// deviceType 1: ltest and the Direct analin; 0: the gateway analin.
int modeSurvey(int com, int deviceType) {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto openportFn = ENTRY(lib, openport);
    auto closeportFn = ENTRY(lib, closeport);
    auto ltestFn = ENTRY(lib, ltest);
    auto analinFn = ENTRY(lib, analin);
    if (!settimeoutsFn || !openportFn || !closeportFn || !ltestFn || !analinFn) return 1;
    // A silent address costs one wait of a second.
    settimeoutsFn(deviceType == 0 ? 300 : 0, deviceType == 0 ? 1 : 0, 12);
    const int opened = openportFn(com - 1, 12, 0, 4, 0, 0, deviceType);
    CHECK_EQ_INT(opened, 0);
    if (opened != 0) return 1;
    static char kinds[256], sEntries[512], info[4096];
    if (deviceType != 0) {
        std::memset(kinds, 0x55, sizeof kinds);
        CHECK_EQ_INT(ltestFn(kinds), 0);
        CHECK_MSG(std::string(kinds) == "MSS00", "ltest wrote \"%s\"", kinds);
    }
    std::memset(kinds, 0x55, sizeof kinds);
    CHECK_EQ_INT(analinFn(sEntries, kinds, info), 0);
    CHECK_MSG(std::string(sEntries) == kSampleSEntries, "analin's S entries are \"%s\"", sEntries);
    const std::string expectedKinds = deviceType == 0 ? "0MS000000000S0000000000000000000" : "0MSS0";
    CHECK_MSG(std::string(kinds) == expectedKinds, "analin's scale kinds are \"%s\"", kinds);
    const std::string expectedInfo = sampleInfo(1, 1) + sampleInfo(2, 2) + sampleInfo(deviceType == 0 ? 12 : 3, 3);
    CHECK_MSG(std::string(info) == expectedInfo, "analin's information lines are \"%s\"", info);
    CHECK_EQ_INT(closeportFn(), 0);
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    CHECK_EQ_INT(g_boxes, 0);
    return 0;
}

// ------------------------------------------------------------------ mode: mistakes
// Every export with the caller's mistakes, against vand-sim on UDP: each
// call must come back with a code the header names.
int modeMistakes(int port) {
    removeLogs();
    HMODULE lib = loadLibrary();
    if (!lib) return 1;
    auto closeportFn = ENTRY(lib, closeport);
    auto closesocketsFn = ENTRY(lib, closesockets);
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto opensocketFn = ENTRY(lib, opensocket);
    if (!closeportFn || !closesocketsFn || !setdebugFn || !settimeoutsFn || !opensocketFn) return 1;
    auto restore = [&] {
        closeportFn();
        closesocketsFn();
        setdebugFn(0, 0, 0, 0);
        settimeoutsFn(1000, 0, 1);
        opensocketFn("127.0.0.1", 0, port);
    };
    restore();
    callermistakes::Run([&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); },
                        restore, [](const std::string& what) { CHECK_MSG(false, "%s", what.c_str()); });
    closesocketsFn();
    CHECK_MSG(FreeLibrary(lib), "FreeLibrary failed, error %lu", GetLastError());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wine_loader_test exports|log|unload|exit|serial COM [SCALE]|gateway COM [SCALE]|udp PORT [SCALE]|survey COM|gateway-survey COM|gateway-faults COM\n");
        return 2;
    }
    const std::string mode = argv[1];
    int rc = 2;
    if (mode == "exports") rc = modeExports();
    else if (mode == "log") rc = modeLog();
    else if (mode == "unload") rc = modeUnload();
    else if (mode == "exit") rc = modeExit(argv[0]);
    else if (mode == "exit-child") rc = modeExitChild();
    else if (mode == "serial" && argc >= 3) rc = modeSerial(std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 1, 1);
    else if (mode == "gateway" && argc >= 3) rc = modeSerial(std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 1, 0);
    else if (mode == "survey" && argc >= 3) rc = modeSurvey(std::atoi(argv[2]), 1);
    else if (mode == "gateway-survey" && argc >= 3) rc = modeSurvey(std::atoi(argv[2]), 0);
    else if (mode == "gateway-faults" && argc >= 3) rc = modeGatewayFaults(std::atoi(argv[2]));
    else if (mode == "udp" && argc >= 3) rc = modeUdp(std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 1);
    else if (mode == "mistakes" && argc >= 3) rc = modeMistakes(std::atoi(argv[2]));
    else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (rc == 0 && g_failures == 0) {
        std::printf("wine_loader_test %s: all checks passed\n", mode.c_str());
        return 0;
    }
    std::printf("wine_loader_test %s: %d failure(s)\n", mode.c_str(), g_failures + (rc != 0 && !g_failures));
    return 1;
}

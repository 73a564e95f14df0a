// SPDX-License-Identifier: MIT
// libVandDll.so.1 as a Linux caller loads it at run time: found by its SONAME,
// every entry resolved with dlsym, settings and the trace log used through
// them, and unloads with the log thread running.
//
// Usage: loader_test MODE
//   exports     dlsym of all 76 entries, nothing else; no-link results
//   settings    settimeouts / setparams round trip, seen in the trace log
//   unload      dlclose while the log thread runs, then dlopen again
//   exit        runs "exit-child" and checks the log it left behind
//   exit-child  queues lines and calls exit() with the thread running
//
// Works in the current directory (DezavOdod.log); exits 0 when every check
// held, 1 otherwise, printing each failure.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vanddll.h"

namespace {

int g_failures = 0;

void fail(const char* file, int line, const char* fmt, ...) {
    ++g_failures;
    std::printf("FAIL %s:%d: ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::putchar('\n');
    std::fflush(stdout);
}

#define CHECK_EQ_INT(actual, expected)                                                         \
    do {                                                                                       \
        const long long a_ = (long long)(actual), e_ = (long long)(expected);                  \
        if (a_ != e_) fail(__FILE__, __LINE__, "%s is %lld, expected %lld", #actual, a_, e_); \
    } while (0)
#define CHECK_MSG(cond, ...)                                 \
    do {                                                     \
        if (!(cond)) fail(__FILE__, __LINE__, __VA_ARGS__);  \
    } while (0)

const char kLibrary[] = "libVandDll.so.1";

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

void* openLibrary() {
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) fail(__FILE__, __LINE__, "dlopen(%s): %s", kLibrary, dlerror());
    return lib;
}

// dlclose, then make sure the library really left the process: a later
// dlopen must construct everything afresh.
void closeLibrary(void* lib) {
    CHECK_MSG(dlclose(lib) == 0, "dlclose: %s", dlerror());
    void* still = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    CHECK_MSG(still == nullptr, "%s is still loaded after dlclose", kLibrary);
    if (still) dlclose(still);
}

template <typename Fn>
Fn entry(void* lib, const char* name) {
    auto p = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!p) fail(__FILE__, __LINE__, "dlsym(%s): %s", name, dlerror());
    return p;
}
#define ENTRY(lib, name) entry<decltype(&::name)>(lib, #name)

// ------------------------------------------------------------------ the trace log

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
    long number;  // -1 for a line not shaped "NNNN:HH:MM:SS,mmm..."
    std::string afterTime;
};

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
        static const char pattern[] = "dd:dd:dd,ddd";
        for (int i = 0; shaped && i < 12; ++i) {
            const char c = line[colon + 1 + i];
            shaped = pattern[i] == 'd' ? (c >= '0' && c <= '9') : c == pattern[i];
        }
        if (shaped) {
            entry.number = std::strtol(line.c_str(), nullptr, 10);
            entry.afterTime = line.substr(colon + 13);
        }
        lines.push_back(entry);
    }
    return lines;
}

// The function name field is 10 characters wide: "settimeouts" loses its s.
std::string timeoutLine(int timeout, int retries, int numM) {
    char text[128];
    std::snprintf(text, sizeof text, "|IS|2|settimeout|    Timeout: %d Rein: %d NumM: %d", timeout, retries,
                  numM);
    return text;
}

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

void sleepMs(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The burst's lines are all in the log, once each and in order; the first
// carries number 1 when firstIsOne.
void checkBurst(const std::vector<LogLine>& lines, int base, int count, bool firstIsOne) {
    int at = -1;
    for (int i = 0; i < count; ++i) {
        const std::string want = timeoutLine(base + i, 3, 12);
        const int found = findLine(lines, want, size_t(at + 1));
        CHECK_MSG(found > at, "line %d of the burst from %d missing or out of order", i, base);
        if (found < 0) return;
        CHECK_EQ_INT(countLines(lines, want), 1);
        if (i == 0 && firstIsOne) CHECK_EQ_INT(lines[found].number, 1);
        at = found;
    }
}

void removeLogs() {
    std::remove("DezavOdod.log");
    std::remove("DezavOdod.old");
}

// ------------------------------------------------------------------ modes

char g_buffer[65536];

int modeExports() {
    void* lib = openLibrary();
    if (!lib) return 1;
    int count = 0;
    for (const auto& e : kExports) {
        CHECK_MSG(dlsym(lib, e.name) != nullptr, "%s is not exported", e.name);
        ++count;
    }
    CHECK_EQ_INT(count, 76);
    // No link: the commands are refused before anything is sent or traced.
    struct NoLinkCase {
        const char* name;
        int expected;
        int (*call)(void* lib);
    } cases[] = {
        {"plr", 1, [](void* l) { return ENTRY(l, plr)('S', 5, 10, 12, g_buffer, 0); }},
        {"plw", 1, [](void* l) { return ENTRY(l, plw)('T', 5, 12, 10, ""); }},
        {"famr", 1, [](void* l) { return ENTRY(l, famr)('x', -1, 0, 0, g_buffer); }},
        {"cfg", 1, [](void* l) { return ENTRY(l, cfg)('S', 1, 4, g_buffer); }},
        {"bloq", 1, [](void* l) { return ENTRY(l, bloq)('S', 1); }},
        {"clrgt", 1, [](void* l) { return ENTRY(l, clrgt)('S', 1, 3); }},
        {"pass", 1, [](void* l) { return ENTRY(l, pass)('S', 1, "123456"); }},
        {"versiobal", 1, [](void* l) { return ENTRY(l, versiobal)('S', 1, g_buffer); }},
        {"closeport", 1, [](void* l) { return ENTRY(l, closeport)(); }},
        {"ifack", 2, [](void* l) { return ENTRY(l, ifack)(); }},
        {"Clau", 2, [](void* l) { return ENTRY(l, Clau)(0); }},
        {"closesockets", 0, [](void* l) { return ENTRY(l, closesockets)(); }},
    };
    for (const auto& c : cases) {
        const int r = c.call(lib);
        CHECK_MSG(r == c.expected, "%s returned %d with no link open, expected %d", c.name, r, c.expected);
    }
    closeLibrary(lib);
    return 0;
}

int modeSettings() {
    removeLogs();
    void* lib = openLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    auto setparamsFn = ENTRY(lib, setparams);
    if (!setdebugFn || !settimeoutsFn || !setparamsFn) return 1;

    // Each step changes the settings, and the settimeouts line that follows
    // reads them back: (timeout, retries, numM) after the step.
    struct Step {
        const char* what;
        int32_t params[4];  // setparams values; unused when timeouts[0] != INT_MIN
        int timeouts[3];    // settimeouts arguments, or INT_MIN in [0] for setparams
        int expect[3];
    } steps[] = {
        {"defaults", {}, {-1, -1, -1}, {6000, 3, 12}},
        {"settimeouts replaces", {}, {2500, 5, 4}, {2500, 5, 4}},
        {"settimeouts keeps negatives", {}, {-5, -1, 0}, {2500, 5, 0}},
        {"setparams keeps -1", {-1, -1, -1, -1}, {INT_MIN}, {2500, 5, 0}},
        {"setparams takes other negatives", {-5, 7, -2, 9}, {INT_MIN}, {-5, 7, -2}},
    };
    CHECK_EQ_INT(setdebugFn(1, 1, 0, 0), 0);
    for (const auto& s : steps) {
        if (s.timeouts[0] == INT_MIN) {
            CHECK_EQ_INT(setparamsFn(s.params), 0);
            CHECK_EQ_INT(settimeoutsFn(-1, -1, -1), 1);
        } else {
            CHECK_EQ_INT(settimeoutsFn(s.timeouts[0], s.timeouts[1], s.timeouts[2]), 1);
        }
    }
    CHECK_EQ_INT(setparamsFn(nullptr), 11115);  // a required pointer was not given
    // The log is read only while no monitor thread runs; the stop writes what
    // was queued before it.
    CHECK_EQ_INT(setdebugFn(0, 0, 0, 0), 0);
    {
        const std::vector<LogLine> lines = readLog();
        int at = -1;
        for (const auto& s : steps) {
            const std::string want = timeoutLine(s.expect[0], s.expect[1], s.expect[2]);
            const int found = findLine(lines, want, size_t(at + 1));
            CHECK_MSG(found > at, "%s: no line \"%s\" in its place in DezavOdod.log", s.what, want.c_str());
            if (found < 0) break;
            at = found;
        }
    }

    // Lines made while the trace is off are neither written nor counted.
    CHECK_EQ_INT(settimeoutsFn(31337, -1, -1), 1);
    CHECK_EQ_INT(setdebugFn(1, 1, 1, 1), 0);
    CHECK_EQ_INT(settimeoutsFn(31338, -1, -1), 1);
    CHECK_EQ_INT(setdebugFn(0, 0, 0, 0), 0);
    const std::vector<LogLine> lines = readLog();
    CHECK_EQ_INT(countLines(lines, timeoutLine(31337, 7, -2)), 0);
    const int first = findLine(lines, timeoutLine(6000, 3, 12));
    const int last = findLine(lines, timeoutLine(31338, 7, -2));
    CHECK_MSG(first >= 0 && last >= 0, "lines missing from before and after the restart");
    if (first >= 0 && last >= 0) {
        CHECK_EQ_INT(lines[first].number, 1);
        CHECK_MSG(lines[last].number > lines[first].number, "numbering went backwards");
    }
    closeLibrary(lib);
    return 0;
}

const int kBurst = 300;

int modeUnload() {
    removeLogs();
    for (int round = 0; round < 2; ++round) {
        void* lib = openLibrary();
        if (!lib) return 1;
        auto setdebugFn = ENTRY(lib, setdebug);
        auto settimeoutsFn = ENTRY(lib, settimeouts);
        if (!setdebugFn || !settimeoutsFn) return 1;
        CHECK_EQ_INT(setdebugFn(1, 1, 1, 1), 0);
        const int base = 10000 * (round + 1);
        for (int i = 0; i < kBurst; ++i) settimeoutsFn(base + i, -1, -1);
        closeLibrary(lib);
        // Written by the unload itself, and numbered afresh by each load.
        checkBurst(readLog(), base, kBurst, true);
    }
    return 0;
}

int modeExitChild() {
    void* lib = openLibrary();
    if (!lib) return 1;
    auto setdebugFn = ENTRY(lib, setdebug);
    auto settimeoutsFn = ENTRY(lib, settimeouts);
    if (!setdebugFn || !settimeoutsFn) return 1;
    setdebugFn(1, 1, 1, 1);
    for (int i = 0; i < kBurst; ++i) settimeoutsFn(20000 + i, -1, -1);
    std::fflush(stdout);
    std::exit(0);  // the library stays loaded and its thread running
}

int modeExit(const char* self) {
    removeLogs();
    const pid_t child = fork();
    if (child < 0) {
        fail(__FILE__, __LINE__, "fork: %s", std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        execl(self, self, "exit-child", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Bounded only so that a hang is reported here rather than by CTest.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 3000 && done == 0; ++i) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) sleepMs(20);
    }
    if (done != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        fail(__FILE__, __LINE__, "the child did not end");
        return 1;
    }
    CHECK_MSG(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child ended with status 0x%x", status);
    checkBurst(readLog(), 20000, kBurst, true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: loader_test exports|settings|unload|exit\n");
        return 2;
    }
    const std::string mode = argv[1];
    int rc;
    if (mode == "exports") rc = modeExports();
    else if (mode == "settings") rc = modeSettings();
    else if (mode == "unload") rc = modeUnload();
    else if (mode == "exit") rc = modeExit(argv[0]);
    else if (mode == "exit-child") rc = modeExitChild();
    else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (rc == 0 && g_failures == 0) {
        std::printf("loader_test %s: all checks passed\n", mode.c_str());
        return 0;
    }
    std::printf("loader_test %s: %d failure(s)\n", mode.c_str(), g_failures ? g_failures : 1);
    return 1;
}

// SPDX-License-Identifier: MIT
// Unloading the shared library while its monitor thread runs: by dlclose and
// by process exit. Each case runs in a child process that loads the library
// as a host application does.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "trace_fixture.h"

namespace tracetest {
namespace {

using Unload = TraceTest;

// The shared library of the same build tree: VANDDLL_LIBRARY names another.
std::string LibraryPath() {
    if (const char* named = getenv("VANDDLL_LIBRARY")) return named;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string path(exe, static_cast<size_t>(n));
    for (int up = 0; up < 2; ++up) path = path.substr(0, path.rfind('/'));
    return path + "/libVandDll.so.1";
}

enum class Way { Dlclose, Exit };

// Child: 0 when it got through, 3 when the library did not load, 4 when
// dlclose left it loaded.
int RunChild(const std::string& library, Way way, int lines) {
    alarm(20);  // a hang ends the child with a signal instead of stalling the run
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 3;
    auto setdebug = reinterpret_cast<int (*)(int, int, int, int)>(dlsym(lib, "setdebug"));
    auto settimeouts = reinterpret_cast<int (*)(int, int, int)>(dlsym(lib, "settimeouts"));
    if (setdebug == nullptr || settimeouts == nullptr) return 3;
    setdebug(1, 1, 1, 1);
    for (int i = 0; i < lines; ++i) settimeouts(-1, -1, -1);
    if (way == Way::Exit) exit(0);  // static destructors with the thread running
    dlclose(lib);
    if (dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 4;
    return 0;
}

TEST_F(Unload, WritesTheQueueAndEndsCleanly) {
    std::string library = LibraryPath();
    if (access(library.c_str(), R_OK) != 0) GTEST_SKIP() << "no shared library at " << library;
    const int kLines = 2000;
    for (Way way : {Way::Dlclose, Way::Exit}) {
        remove("DezavOdod.log");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(RunChild(library, way, kLines));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
        ASSERT_NE(WEXITSTATUS(status), 3) << "could not load " << library;
        ASSERT_EQ(WEXITSTATUS(status), 0);

        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
        for (const std::string& line : lines) {
            ASSERT_NE(line.find("|IS|2|settimeout|    Timeout: "), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace tracetest

// SPDX-License-Identifier: MIT
#include "vandctl_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs the tool through the shell and gathers its results. Vandctl joins words passed through
// Quoted into one command, reads the pipe to its end, then reads the error file from a folder
// Scratch has just emptied. Quoting closes the quotes around an inner one: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Scratch(const std::string& name) {
    const std::string dir = std::string(VANDCTL_SCRATCH) + "/" + name;
    std::system(("rm -rf " + Quoted(dir) + " && mkdir -p " + Quoted(dir)).c_str());
    return dir;
}

std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    // An empty file gives "", since inserting no characters fails ss and not f.
    return f ? ss.str() : std::string("(no file)");
}

CtlRun Vandctl(const std::string& locale, const std::vector<std::string>& args) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string err =
        Scratch(std::string("stderr-") + test->test_suite_name() + "." + test->name()) + "/err";
    std::string command = locale.empty() ? std::string() : "LC_ALL=" + Quoted(locale) + " ";
    command += Quoted(VANDCTL_PATH);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " 2>" + Quoted(err);
    CtlRun r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    // pclose waits for the shell to end, so the error file is complete when read below.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = FileText(err);
    return r;
}

// SPDX-License-Identifier: MIT
// vandctl run as a user runs it, for the tests of the tool: its arguments
// quoted for the shell, its standard output and exit status, and its
// standard error apart.
#pragma once

#include <string>
#include <vector>

struct CtlRun {
    int status = -1;
    std::string out, err;
};

// s as one word for the shell.
std::string Quoted(const std::string& s);

// An empty folder of the test's own under the scratch folder.
std::string Scratch(const std::string& name);

// A file's bytes, or "(no file)".
std::string FileText(const std::string& path);

// vandctl with args, under the locale given (LC_ALL) or the test's own when
// it is empty; standard error goes to a file of the running test's own, as
// the tests may run at once.
CtlRun Vandctl(const std::string& locale, const std::vector<std::string>& args);
inline CtlRun Vandctl(const std::vector<std::string>& args) { return Vandctl("", args); }

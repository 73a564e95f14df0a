// SPDX-License-Identifier: MIT
// A directory of its own for one test, the current directory while it is
// entered: the trace log the library writes there belongs to that test alone.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class ScratchDir {
public:
    // Makes /tmp/<prefix>.XXXXXX and changes into it.
    bool Enter(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) return false;
        path_ = pattern;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        previous_ = cwd;
        return chdir(path_.c_str()) == 0;
    }
    // Back to where the test was, the directory removed with what it holds.
    void Leave() {
        if (path_.empty()) return;
        if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back to " << previous_ << " failed";
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) ADD_FAILURE() << "could not remove " << path_ << ": " << error.message();
        path_.clear();
    }
    ~ScratchDir() { Leave(); }
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

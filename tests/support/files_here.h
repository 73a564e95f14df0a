// SPDX-License-Identifier: MIT
// The names in the current directory besides the trace log: what a test's
// calls left there.
#pragma once

#include <dirent.h>

#include <set>
#include <string>

inline std::set<std::string> FilesHere() {
    std::set<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != "DezavOdod.log") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

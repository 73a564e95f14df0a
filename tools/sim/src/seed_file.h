// SPDX-License-Identifier: MIT
// Opening a seed file: a folder or a device opens as a stream too, and would
// then seed nothing without a word, so only a regular file is taken.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace vandsim {

inline bool openSeedFile(const std::string& path, std::ifstream& in, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vandsim

// SPDX-License-Identifier: MIT
// push and pull's --trace FILE: every scale's trace lines, through its
// handle's callback, in one file, each line led by the scale's address.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vand.h"

class FleetTrace {
public:
    // false with why set when the file cannot be made.
    bool open(const std::string& path, std::string* why);
    ~FleetTrace();
    // Sends h's trace lines here, led by address; address must outlive h.
    void attach(vand_t* h, const std::string& address);

private:
    struct Source {
        FleetTrace* trace;
        std::string address;
    };
    static void OnLine(void* user, int level, int kind, const char* line);
    void write(const std::string& address, const char* line);

    std::FILE* file_ = nullptr;
    std::mutex lock_;
    std::mutex sourcesLock_;
    // One per handle attached, kept until the run ends: a callback may come
    // up to the handle's close.
    std::vector<std::unique_ptr<Source>> sources_;
};

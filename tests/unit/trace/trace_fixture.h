// SPDX-License-Identifier: MIT
// Shared fixture of the trace tests: a private current directory for the log
// files, a clock the test sets, and every queued status message collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

namespace tracetest {

// Gives each trace test its own directory, clock and flags. SetUp moves the process into a new
// temporary directory, so that the log's relative name lands there, sets known flags and link
// type, and then installs FakeClock and Collect. Code under test reads the time through FakeClock,
// which a test moves by assigning to FakeTime, and its messages reach Seen through Collect.
// TearDown drains the monitor before it removes the hooks and the directory.
inline plat::LocalTime& FakeTime() {
    static plat::LocalTime t{9, 5, 3, 7};
    return t;
}
inline plat::LocalTime FakeClock() { return FakeTime(); }

inline void SetFlags(int on, int info, int data, int errors) {
    LinkSettings.traceOn = on;
    LinkSettings.traceInfo = info;
    LinkSettings.traceData = data;
    LinkSettings.traceErrors = errors;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The log's lines, each with its CR LF.
inline std::vector<std::string> LogLines(const std::string& path = "DezavOdod.log") {
    std::string all = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by CR LF counts as a line: "a\r\nb" gives one entry, and the unfinished "b"
    // is left out.
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(all.substr(start, end + 2 - start));
    }
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vand-trace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // mkdtemp has replaced the X characters in pattern with the name it created.
        dir_ = pattern;
        char here[4096];
        // Remembered before the move, since TearDown has to go back there.
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        SetFlags(0, 0, 0, 0);
        LinkSettings.deviceType = 1;
        FakeTime() = plat::LocalTime{9, 5, 3, 7};
        SetTraceClock(&FakeClock);
        SetTraceObserver(&Collect, this);
    }

    void TearDown() override {
        if (g_Monitor.IsRunning()) SetDebug(0, 0, 0, 0);
        SetFlags(0, 0, 0, 0);
        // Drained while the observer, the fake clock and the temporary directory are still in
        // place.
        g_Monitor.WriteMessages();  // nothing is left for the next test
        SetTraceObserver(nullptr, nullptr);
        SetTraceClock(nullptr);
        LinkSettings.deviceType = 1;
        // The process leaves the directory before it is deleted.
        ASSERT_EQ(chdir(home_.c_str()), 0);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
        ASSERT_FALSE(error) << "could not remove " << dir_ << ": " << error.message();
    }

    std::vector<std::string> Seen() {
        // Takes the lock Collect appends under and returns a copy, so a test can walk the list
        // while messages still arrive.
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_;
    }

    std::string dir_;

private:
    // Static, to serve as a plain function pointer; the fixture comes back through context.
    static void Collect(const char* message, void* context) {
        TraceTest* self = static_cast<TraceTest*>(context);
        std::lock_guard<std::mutex> guard(self->mutex_);
        self->seen_.emplace_back(message);
    }

    std::string home_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

}  // namespace tracetest

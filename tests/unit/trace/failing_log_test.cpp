// SPDX-License-Identifier: MIT
// A log that does not take its lines: a full disk, a directory where the file
// should be, a size limit reached in the middle of a line, a pipe nobody
// reads. What the callers traced stays queued, or is counted once the queue
// is full, and reaches the file when it takes lines again: each line once,
// whole and in order, followed by the count of the lines dropped.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "trace_fixture.h"

namespace tracetest {
namespace {

using FailingLog = TraceTest;

const std::string kReportTail = " trace lines dropped: the status queue was full\r\n";

// The callers' lines among the status messages, and the drops they report.
struct Account {
    size_t lines = 0;
    unsigned long long dropped = 0;
};

Account Count(const std::vector<std::string>& messages) {
    Account a;
    for (const std::string& m : messages) {
        size_t at = m.find("| E|6|InsertMess|");
        bool report = at != std::string::npos && m.size() > kReportTail.size() &&
                      m.compare(m.size() - kReportTail.size(), kReportTail.size(), kReportTail) == 0;
        if (report) {
            a.dropped += strtoull(m.c_str() + at + 17, nullptr, 10);
        } else {
            ++a.lines;
        }
    }
    return a;
}

std::string Joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const std::string& m : messages) all += m;
    return all;
}

// Each status message carries the number after the one before it.
void ExpectConsecutive(const std::vector<std::string>& messages) {
    for (size_t i = 1; i < messages.size(); ++i) {
        ASSERT_EQ(strtol(messages[i].c_str(), nullptr, 10), strtol(messages[i - 1].c_str(), nullptr, 10) + 1)
            << messages[i];
    }
}

// Gives the process a file size limit, and puts back the former one.
class SizeLimit {
public:
    SizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Past the limit a write fails with EFBIG instead of ending the process.
        previous_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~SizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    void set(rlim_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void lift() { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved_), 0); }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

std::vector<std::string> Since(const std::vector<std::string>& all, size_t from) {
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
}

TEST_F(FailingLog, KeepsOrCountsEveryLineUntilTheFileTakesThemAgain) {
    SizeLimit sizeLimit;
    // Limits that fall inside a line (lines 1 to 9999 take 46 bytes, the later
    // ones 47); the second also lies past the rotation threshold, so the cut
    // line meets the rotation.
    const rlim_t kShortLimit = 100000, kLongLimit = 1025024 + 23;
    struct Row {
        const char* name;
        std::function<void()> fail;
        std::function<void()> mend;
        rlim_t cutAt;  // 0: nothing reaches the file
    };
    const Row rows[] = {
        {"full disk", [] { ASSERT_EQ(symlink("/dev/full", "DezavOdod.log"), 0); },
         [] { ASSERT_EQ(unlink("DezavOdod.log"), 0); }, 0},
        {"directory in the way", [] { ASSERT_EQ(mkdir("DezavOdod.log", 0755), 0); },
         [] { ASSERT_EQ(rmdir("DezavOdod.log"), 0); }, 0},
        {"size limit inside a line", [&] { sizeLimit.set(kShortLimit); }, [&] { sizeLimit.lift(); }, kShortLimit},
        {"size limit past the rotation threshold", [&] { sizeLimit.set(kLongLimit); }, [&] { sizeLimit.lift(); },
         kLongLimit},
    };
    const size_t kLines = 50000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        remove("DezavOdod.log");
        remove("DezavOdod.old");
        messageCounter = 0;
        const size_t first = Seen().size();
        row.fail();
        SetFlags(1, 0, 0, 0);  // no thread: the batches run here, one per 1000 lines
        char text[32];
        for (size_t i = 0; i < kLines; ++i) {
            snprintf(text, sizeof text, "line %05zu", i);
            TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", text);
            if (i % 1000 == 999) g_Monitor.WriteMessages();
        }
        EXPECT_LE(g_Monitor.QueuedMessages(), kQueueMaxMessages);
        EXPECT_GT(g_Monitor.DroppedMessages(), 0u);  // the bound was reached
        if (row.cutAt != 0) {
            std::string cut = ReadFile("DezavOdod.log");
            ASSERT_EQ(cut.size(), row.cutAt);
            ASSERT_NE(cut.back(), '\n');
        }

        row.mend();
        g_Monitor.WriteMessages();
        TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "after");
        g_Monitor.WriteMessages();  // rotates a log that grew past the threshold

        EXPECT_EQ(g_Monitor.QueuedMessages(), 0u);
        EXPECT_EQ(g_Monitor.DroppedMessages(), 0u);
        std::vector<std::string> made = Since(Seen(), first);
        ExpectConsecutive(made);
        Account account = Count(made);
        EXPECT_EQ(account.lines + account.dropped, kLines + 1);
        EXPECT_GT(account.dropped, 0u);
        std::string old = ReadFile("DezavOdod.old");
        if (!old.empty()) {
            EXPECT_EQ(old.substr(old.size() - 2), "\r\n") << "a generation ends in a cut line";
        }
        EXPECT_TRUE(old + ReadFile("DezavOdod.log") == Joined(made)) << "lines lost, repeated or cut";
    }
}

// Callers on several threads while setdebug switches the trace on and off
// and the writer cannot write: no caller waits for the file, the queue keeps
// within its bound, and once the file takes lines again it gets every line
// that was queued, once each, with the drops counted.
TEST_F(FailingLog, CallersAndSetDebugOnSeveralThreads) {
    struct Row {
        const char* name;
        std::function<void()> fail;
        std::function<void()> mend;
    };
    const Row rows[] = {
        {"full disk", [] { ASSERT_EQ(symlink("/dev/full", "DezavOdod.log"), 0); },
         [] { ASSERT_EQ(unlink("DezavOdod.log"), 0); }},
        {"directory in the way", [] { ASSERT_EQ(mkdir("DezavOdod.log", 0755), 0); },
         [] { ASSERT_EQ(rmdir("DezavOdod.log"), 0); }},
    };
    // Lines of several sizes, so that either bound of the queue may be met
    // first. The first caller switches the trace off and on every few hundred
    // of its lines; the others trace for as long as it does.
    const size_t kTextLength[] = {20, 300, 1000, 2500};
    const int kCallers = 4, kSwitches = 60, kSwitchEvery = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        remove("DezavOdod.log");
        const size_t first = Seen().size();
        row.fail();
        SetDebug(1, 1, 1, 1);

        std::atomic<bool> switching{true};
        std::atomic<size_t> calls{0}, mostQueued{0}, mostBytes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kCallers; ++t) {
            threads.emplace_back([&, t] {
                std::string text = "caller " + std::to_string(t) + " " + std::string(kTextLength[t], 'x');
                size_t made = 0;
                for (int i = 0; t == 0 ? i < kSwitches * kSwitchEvery : switching.load(); ++i) {
                    TraceLine(TraceLevel::Io, TraceKind::DataReceive, "LeerCarsPu", text.c_str());
                    ++made;
                    if (t != 0 || i % kSwitchEvery != kSwitchEvery - 1) continue;
                    SetDebug((i / kSwitchEvery) % 2, 1, 1, 1);
                    if (g_Monitor.QueuedMessages() > mostQueued.load()) mostQueued.store(g_Monitor.QueuedMessages());
                    if (g_Monitor.QueuedBytes() > mostBytes.load()) mostBytes.store(g_Monitor.QueuedBytes());
                }
                if (t == 0) switching.store(false);
                calls += made;
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_LE(mostQueued.load(), kQueueMaxMessages);
        EXPECT_LE(mostBytes.load(), kQueueMaxBytes);

        row.mend();
        SetDebug(1, 1, 1, 1);
        SetDebug(0, 0, 0, 0);       // writes what is queued before the thread ends
        g_Monitor.WriteMessages();  // and what the stop's deadline left
        EXPECT_EQ(g_Monitor.QueuedMessages(), 0u);
        std::vector<std::string> made = Since(Seen(), first);
        ExpectConsecutive(made);
        Account account = Count(made);
        EXPECT_LE(account.lines + account.dropped, calls.load());
        EXPECT_TRUE(ReadFile("DezavOdod.log") == Joined(made)) << "lines lost, repeated or cut";
    }
}

// A log whose writes stop returning (a stalled disk, here a pipe that nobody
// reads): the writer waits, the callers do not.
TEST_F(FailingLog, StalledLogHoldsUpNoCaller) {
    ASSERT_EQ(mkfifo("DezavOdod.log", 0644), 0);
    // Holding both ends, the test lets the writer open the pipe and fill it.
    int pipe = open("DezavOdod.log", O_RDWR | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    fcntl(pipe, F_SETPIPE_SZ, 4096);
    const size_t first = Seen().size();
    SetDebug(1, 1, 1, 1);

    const int kCallers = 4, kEach = 10000;
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.emplace_back([t] {
            std::string text = "caller " + std::to_string(t);
            for (int i = 0; i < kEach; ++i) TraceLine(TraceLevel::Io, TraceKind::DataSend, "EscribirCa", text.c_str());
        });
    }
    for (std::thread& c : callers) c.join();  // would hang here if a caller waited for the writer
    EXPECT_LE(g_Monitor.QueuedMessages(), kQueueMaxMessages);
    EXPECT_GT(g_Monitor.DroppedMessages(), 0u);

    // Drained, the pipe gets every line queued and the count of the others.
    const std::string kEnd = "end of the test\n";
    std::string drained;
    std::thread reader([&] {
        char buf[65536];
        while (drained.size() < kEnd.size() || drained.compare(drained.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
            ssize_t n = read(pipe, buf, sizeof buf);
            if (n <= 0) break;
            drained.append(buf, static_cast<size_t>(n));
        }
    });
    SetDebug(0, 0, 0, 0);
    g_Monitor.WriteMessages();  // what the stop's deadline left
    EXPECT_EQ(write(pipe, kEnd.data(), kEnd.size()), static_cast<ssize_t>(kEnd.size()));
    reader.join();
    unlink("DezavOdod.log");
    close(pipe);

    std::vector<std::string> made = Since(Seen(), first);
    ExpectConsecutive(made);
    Account account = Count(made);
    EXPECT_EQ(account.lines + account.dropped, static_cast<size_t>(kCallers * kEach));
    EXPECT_GT(account.dropped, 0u);
    EXPECT_TRUE(drained == Joined(made) + kEnd) << "lines lost, repeated or cut";
}

}  // namespace
}  // namespace tracetest

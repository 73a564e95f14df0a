// SPDX-License-Identifier: MIT
// The platform services the trace log stands on: events, threads, locks,
// files and error texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

// Exercises the platform layer through its public calls, one service to a test: event reset modes,
// waiting on two events, suspended threads, the recursive lock, file calls, error texts and the
// clock. Waits with a time of 0 act as polls, so most event checks need no second thread. Where a
// thread does take part, an event or a join orders it against the test before shared values are
// read. Gate and GatedProc give the thread test a body that reports it ran and then blocks until
// released.
TEST(PlatformEvents, ResetModes) {
    // The arguments are manual reset, then initially set. This event starts set, and the first
    // wait takes its signal, so the second one times out.
    plat::Event* automatic = plat::eventCreate(false, true);
    plat::Event* manual = plat::eventCreate(true, false);
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(manual, nullptr);

    EXPECT_TRUE(plat::eventIsSet(automatic));  // looking does not consume
    EXPECT_EQ(plat::eventWait(automatic, 0), plat::WaitResult::Signaled);
    EXPECT_EQ(plat::eventWait(automatic, 1), plat::WaitResult::Timeout);

    EXPECT_EQ(plat::eventWait(manual, 0), plat::WaitResult::Timeout);
    plat::eventSet(manual);
    EXPECT_EQ(plat::eventWait(manual, 0), plat::WaitResult::Signaled);
    // A wait does not take the signal of a manual event; it stays set until eventReset.
    EXPECT_EQ(plat::eventWait(manual, 0), plat::WaitResult::Signaled);
    plat::eventReset(manual);
    EXPECT_FALSE(plat::eventIsSet(manual));

    plat::eventClose(automatic);
    plat::eventClose(manual);
}

TEST(PlatformEvents, FirstOfTwoWins) {
    plat::Event* a = plat::eventCreate(false, false);
    plat::Event* b = plat::eventCreate(false, false);
    EXPECT_EQ(plat::eventWaitTwo(a, b, 0), -1);
    EXPECT_EQ(plat::eventWaitTwo(a, b, 5), -1);
    plat::eventSet(b);
    plat::eventSet(a);
    // Both are set, b first, yet the result is 0: the position in the call decides, not the order
    // of setting. Only a is consumed, so the next call gives 1 for b.
    EXPECT_EQ(plat::eventWaitTwo(a, b, 0), 0);
    EXPECT_EQ(plat::eventWaitTwo(a, b, 0), 1);  // the second stayed set
    EXPECT_EQ(plat::eventWaitTwo(a, b, 0), -1);
    EXPECT_EQ(plat::eventWaitTwo(a, nullptr, 0), -2);

    // A sleeper on both wakes for the one that is set.
    std::atomic<int> woke{-3};
    // It does not matter whether the sleeper already waits when b is set: an automatic event keeps
    // its signal until a wait takes it.
    std::thread sleeper([&] { woke = plat::eventWaitTwo(a, b, plat::kWaitForever); });
    plat::eventSet(b);
    sleeper.join();
    EXPECT_EQ(woke.load(), 1);
    plat::eventClose(a);
    plat::eventClose(b);
}

struct Gate {
    std::atomic<bool> ran{false};
    plat::Event* release = nullptr;
};

unsigned GatedProc(void* arg) {
    Gate* g = static_cast<Gate*>(arg);
    // Set before the wait, so the flag shows that the body was entered even while the thread is
    // held.
    g->ran = true;
    plat::eventWait(g->release, plat::kWaitForever);
    return 0;
}

TEST(PlatformThreads, RunsOnlyOnceResumedAndCanBeAwaited) {
    Gate gate;
    gate.release = plat::eventCreate(true, false);
    plat::Thread* t = plat::threadCreateSuspended(&GatedProc, &gate);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(plat::threadSetNormalPriority(t));
    EXPECT_EQ(plat::threadJoin(t, 20), plat::WaitResult::Timeout);
    EXPECT_FALSE(gate.ran.load());

    ASSERT_TRUE(plat::threadResume(t));
    // Holds even if the thread has not been scheduled yet, since it cannot finish before release
    // is set.
    EXPECT_EQ(plat::threadJoin(t, 0), plat::WaitResult::Timeout);  // held at the event
    plat::eventSet(gate.release);
    // The join must come before gate goes out of scope and its event is closed, because the thread
    // uses both.
    EXPECT_EQ(plat::threadJoin(t, plat::kWaitForever), plat::WaitResult::Signaled);
    EXPECT_TRUE(gate.ran.load());
    plat::threadClose(t);
    plat::eventClose(gate.release);
}

TEST(PlatformLocks, RecursiveAndExclusive) {
    plat::Lock lock;
    lock.enter();
    ASSERT_TRUE(lock.tryEnter());  // the owner may enter again
    bool other = true;
    // Tried from another thread because the owner would succeed. The immediate join makes it safe
    // to read other.
    std::thread([&] { other = lock.tryEnter(); }).join();
    EXPECT_FALSE(other);
    // Two entries need two leaves before another thread can get in.
    lock.leave();
    lock.leave();
    std::thread([&] {
        other = lock.tryEnter();
        if (other) lock.leave();
    }).join();
    EXPECT_TRUE(other);
}

TEST(PlatformFiles, AppendSizeRenameRemove) {
    char pattern[] = "/tmp/vand-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string a = dir + "/a.log", b = dir + "/b.log";

    EXPECT_FALSE(plat::fileExists(a.c_str()));
    EXPECT_EQ(plat::fileSize(a.c_str()), -1);
    // The file is reopened for each piece, so the size shows that appending keeps what was there:
    // 7 + 8 = 15 bytes.
    for (const char* piece : {"first\r\n", "second\r\n"}) {
        plat::File* f = plat::fileOpenAppend(a.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(plat::fileWrite(f, piece, strlen(piece)));
        EXPECT_TRUE(plat::fileClose(f));
    }
    EXPECT_EQ(plat::fileSize(a.c_str()), 15);
    EXPECT_TRUE(plat::fileRename(a.c_str(), b.c_str()));
    EXPECT_FALSE(plat::fileExists(a.c_str()));
    EXPECT_EQ(plat::fileSize(b.c_str()), 15);
    EXPECT_TRUE(plat::fileRemove(b.c_str()));
    EXPECT_FALSE(plat::fileRemove(b.c_str()));
    // Opening creates a missing file but not a missing directory.
    EXPECT_EQ(plat::fileOpenAppend((dir + "/missing/x.log").c_str()), nullptr);
    EXPECT_NE(plat::lastError(), 0u);
    rmdir(dir.c_str());
}

TEST(PlatformErrors, TextStaysWithinItsBuffer) {
    char full[256];
    size_t n = plat::errorText(ENOENT, full, sizeof full);
    ASSERT_GT(n, 4u);
    EXPECT_EQ(strlen(full), n);
    // The call is told of 4 bytes: three characters and the terminator. The fifth must keep its
    // '#'.
    char small[5] = {'#', '#', '#', '#', '#'};
    EXPECT_EQ(plat::errorText(ENOENT, small, 4), 3u);
    EXPECT_EQ(std::string(small), std::string(full, 3));
    EXPECT_EQ(small[4], '#');
    EXPECT_GT(plat::errorText(987654, full, sizeof full), 0u);  // no system text still says something
}

TEST(PlatformClock, MonotonicNeverGoesBack) {
    uint64_t before = plat::monotonicMs();
    plat::sleepMs(2);
    EXPECT_GE(plat::monotonicMs(), before + 2);
    plat::LocalTime t = plat::localTime();
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.millisecond >= 0 &&
                t.millisecond < 1000);
}

}  // namespace

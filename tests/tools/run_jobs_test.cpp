// SPDX-License-Identifier: MIT
// The fleet's parts that know nothing of scales: the job runner and the
// addresses as the command line and a hosts file give them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "fleet.h"

namespace {

struct RunCase {
    size_t count;
    unsigned threads;
};

// Checks three promises of RunJobs: each index runs exactly once, no more jobs overlap than the
// bound allows, and the progress callback counts 1, 2, 3 up to count.
TEST(RunJobs, RunsEachJobOnceWithinTheThreadBound) {
    // The edges are no jobs at all, more threads than jobs, and 0 threads, which is held to the
    // bound of one thread.
    const RunCase cases[] = {{0, 4}, {1, 4}, {10, 1}, {10, 3}, {100, 64}, {5, 0}, {3, 16}};
    for (const RunCase& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", threads " + std::to_string(c.threads));
        std::vector<std::atomic<int>> runs(c.count);
        std::atomic<unsigned> inFlight{0}, most{0};
        std::vector<size_t> done;
        RunJobs(
            c.count, c.threads,
            [&](size_t i) {
                const unsigned now = ++inFlight;
                unsigned seen = most.load();
                // Raises most to now unless another job has already recorded as much. A failed
                // exchange reloads seen, so the loop ends once the stored peak is at least now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                ++runs[i];
                // Lowered only after the job's work, so jobs that overlap are counted together.
                --inFlight;
            },
            [&](size_t n) { done.push_back(n); });
        // A plain read of the results is enough here because RunJobs returns only when its jobs
        // are done.
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
        EXPECT_LE(most.load(), std::max(c.threads, 1u));
        ASSERT_EQ(done.size(), c.count);
        // done is a plain vector without a lock, so the test relies on the callback never running
        // on two threads at once.
        for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i + 1);
    }
}

TEST(RunJobs, RunsAsManyAtOnceAsAllowed) {
    // Every job waits for the others: with fewer threads than jobs this
    // would never end, and the wait's bound would fail it.
    constexpr unsigned kThreads = 6;
    std::mutex m;
    std::condition_variable cv;
    unsigned arrived = 0;
    bool allMet = true;
    RunJobs(kThreads, kThreads, [&](size_t) {
        std::unique_lock<std::mutex> hold(m);
        ++arrived;
        cv.notify_all();
        // The last job to arrive finds 6 == 6 and does not wait; its notify wakes the others.
        // allMet is written with m held, so it needs no atomic.
        if (!cv.wait_for(hold, std::chrono::seconds(10), [&] { return arrived == kThreads; })) allMet = false;
    });
    EXPECT_TRUE(allMet);
    EXPECT_EQ(arrived, kThreads);
}

// Job 3 counts itself before it throws, so a total of 20 means that the 16 jobs after it ran too.
TEST(RunJobs, AThrowingJobEndsNoOtherAndIsThrownAfterAll) {
    std::atomic<int> ran{0};
    EXPECT_THROW(RunJobs(20, 4,
                         [&](size_t i) {
                             ++ran;
                             if (i == 3) throw std::runtime_error("job 3");
                         }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
}

struct AddressCase {
    const char* text;
    bool ok;
    const char* host;
    unsigned port;
};

TEST(ScaleAddress, HostAndPort) {
    // 253 characters is the longest host accepted and 254 the first refused. Both strings must
    // outlive the table, which keeps only their c_str() pointers.
    const std::string longest(253, 'a');
    const std::string tooLong(254, 'a');
    // Ports 1 and 65535 pass while 0 and 65536 fail. "000004001" is refused although its value
    // would be in range.
    const AddressCase cases[] = {
        {"127.0.0.1", true, "127.0.0.1", kDefaultScalePort},
        {"127.0.0.1:5002", true, "127.0.0.1", 5002},
        {"scale-7.shop_1:65535", true, "scale-7.shop_1", 65535},
        {"localhost:1", true, "localhost", 1},
        {longest.c_str(), true, longest.c_str(), kDefaultScalePort},
        {tooLong.c_str(), false, "", 0},
        {"", false, "", 0},
        {":4001", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:000004001", false, "", 0},
        {"host:12a", false, "", 0},
        {"host:4001:1", false, "", 0},
        {"a b", false, "", 0},
        {"host/x", false, "", 0},
    };
    for (const AddressCase& c : cases) {
        ScaleAddress a;
        std::string why;
        EXPECT_EQ(ParseScaleAddress(c.text, &a, &why), c.ok) << "'" << c.text << "': " << why;
        if (!c.ok) {
            // The reason must quote the text it refuses. For the empty text this holds of itself,
            // since an empty string is found anywhere.
            EXPECT_NE(why.find(c.text), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
}

TEST(ScaleAddress, ListsAndHostsFiles) {
    std::vector<ScaleAddress> all;
    std::string why;
    ASSERT_TRUE(ParseScaleList("127.0.0.1:5001,localhost", &all, &why)) << why;
    // Appends to the two entries already in all, which makes four. The text mixes a comment line,
    // indentation, a trailing comment, blank lines and a CR LF ending.
    ASSERT_TRUE(ParseHostsText("# the shop\n  127.0.0.2:5003  # till 3\n\n\t\nlocalhost:4002\r\n", &all, &why)) << why;
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].text(), "127.0.0.1:5001");
    EXPECT_EQ(all[1].text(), "localhost:4001");
    EXPECT_EQ(all[2].text(), "127.0.0.2:5003");
    EXPECT_EQ(all[3].text(), "localhost:4002");

    struct Bad {
        bool file;
        const char* text;
        const char* why;
    };
    const Bad bad[] = {
        {false, "127.0.0.1,,localhost", "HOST[:PORT] wanted"},
        {false, "127.0.0.1,", "HOST[:PORT] wanted"},
        {false, "localhost,localhost:4001", "localhost:4001 is given twice"},
        {true, "127.0.0.1\n# fine\nno such host\n", "line 3: "},
        {true, "127.0.0.1\n127.0.0.1:4001\n", "line 2: 127.0.0.1:4001 is given twice"},
    };
    for (const Bad& b : bad) {
        // A fresh list for each row, so that an address left by an earlier row cannot be the
        // duplicate.
        std::vector<ScaleAddress> some;
        why.clear();
        EXPECT_FALSE(b.file ? ParseHostsText(b.text, &some, &why) : ParseScaleList(b.text, &some, &why)) << b.text;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.text << ": " << why;
    }

    // Bounded: a line beyond its length and a list beyond its count.
    std::vector<ScaleAddress> some;
    EXPECT_FALSE(ParseHostsText(std::string(2000, 'a') + "\n", &some, &why));
    std::string many;
    // The loop includes kMaxScales itself, so it writes one address too many. Each has its own
    // port, so the count is what gets refused and not a duplicate.
    for (size_t i = 0; i <= kMaxScales; ++i) many += "127.0.0.1:" + std::to_string(1000 + i) + "\n";
    some.clear();
    EXPECT_FALSE(ParseHostsText(many, &some, &why));
    EXPECT_NE(why.find("more than"), std::string::npos) << why;
}

}  // namespace

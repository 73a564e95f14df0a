// SPDX-License-Identifier: MIT
// Two callers at once stay unsupported, but the library must not corrupt
// itself when it happens: the second caller waits for the first one's export
// to return, so the port is never closed under a read that is still using it.
#include <thread>
#include <vector>

#include "session.h"

namespace {

const int kRounds = 100;

TEST_F(Session, PortClosedAndReopenedWhileAnotherThreadReadsWaitsForEachRead) {
    OpenSerial();
    // Each reply takes a moment, so that a close that does not wait lands
    // while a read is still waiting on the port.
    vandsim::FaultRule slow;
    slow.kind = vandsim::FaultKind::Delay;
    slow.value = 5;
    engine.addFault(slow);
    std::vector<int> closed, opened;
    std::thread closer([&] {
        for (int i = 0; i < kRounds; ++i) {
            closed.push_back(closeport());
            // Stopping the trace log waits for its thread, which must never
            // need what a waiting export holds.
            setdebug(i % 2, 1, 1, 1);
            opened.push_back(iniport(2));
        }
    });
    std::vector<int> reads;
    for (int i = 0; i < kRounds; ++i) reads.push_back(plr('S', 5, 10, 10, buffer.data(), 0));
    closer.join();
    setdebug(0, 0, 0, 0);

    // Each read ran whole with the port open (0) or whole with it closed (1).
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(reads[i] == 0 || reads[i] == 1) << "read " << i << " returned " << reads[i];
        EXPECT_EQ(closed[i], 0) << "close " << i;
        EXPECT_EQ(opened[i], 0) << "open " << i;
    }
    ASSERT_EQ(plr('S', 5, 10, 10, buffer.data(), 0), 0);
    EXPECT_EQ(Lines(buffer.data()), std::vector<std::string>{EmptyPluLine(10)});
}

}  // namespace

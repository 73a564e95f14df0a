// SPDX-License-Identifier: MIT
// setdebug, the monitor thread, the bounded queue and the log file.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "trace_fixture.h"

namespace tracetest {
namespace {

using Monitor = TraceTest;

bool Exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Binary mode keeps the size exact, which the rotation test relies on to the byte. An existing
// file is replaced, not extended.
void WriteBytes(const char* path, size_t size, char fill) {
    std::ofstream out(path, std::ios::binary);
    std::string block(size, fill);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The number in front of a status message.
long NumberOf(const std::string& line) { return strtol(line.c_str(), nullptr, 10); }

// Takes the monitor through on, on again, off, off again and on, checking the thread pointer, the
// flags and the log after the steps. The arguments are the main flag, then info, data and errors.
TEST_F(Monitor, SetDebugStartsStopsAndRestarts) {
    SetDebug(1, 1, 1, 1);
    ASSERT_EQ(g_Monitor.IsRunning(), 1);
    ASSERT_EQ(LinkSettings.traceOn.load(), 1);
    plat::Thread* first = LinkSettings.monitorThread;
    ASSERT_NE(first, nullptr);

    // On again: only the three flags change, the same thread runs.
    SetDebug(1, 0, 1, 0);
    EXPECT_EQ(LinkSettings.monitorThread, first);
    EXPECT_EQ(LinkSettings.traceInfo.load(), 0);
    EXPECT_EQ(LinkSettings.traceData.load(), 1);
    EXPECT_EQ(LinkSettings.traceErrors.load(), 0);

    // Info and errors are off at this point, yet these lines pass, because this kind depends on
    // the main flag alone.
    for (int i = 0; i < 300; ++i) TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", ("before stop " + std::to_string(i)).c_str());
    SetDebug(0, 0, 0, 0);
    EXPECT_EQ(g_Monitor.IsRunning(), 0);
    EXPECT_EQ(LinkSettings.traceOn.load(), 0);
    EXPECT_EQ(LinkSettings.monitorThread, nullptr);
    // Written by the stop itself, not left behind in the queue.
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_NE(lines.back().find("|ExeCmd    |before stop 299\r\n"), std::string::npos);

    // Off while off: no thread, the flags still follow.
    SetDebug(0, 1, 1, 1);
    EXPECT_EQ(LinkSettings.monitorThread, nullptr);
    EXPECT_EQ(LinkSettings.traceOn.load(), 0);
    EXPECT_EQ(LinkSettings.traceInfo.load(), 1);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "while off");

    SetDebug(1, 0, 0, 0);
    ASSERT_EQ(g_Monitor.IsRunning(), 1);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "after restart");
    SetDebug(0, 0, 0, 0);
    lines = LogLines();
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_NE(lines.back().find("|ExeCmd    |after restart\r\n"), std::string::npos);
    // Numbering runs on across the stop and restart. The line traced while off took no number, so
    // the two neighbours in the log differ by exactly one.
    EXPECT_EQ(NumberOf(lines[300]), NumberOf(lines[299]) + 1);
}

TEST_F(Monitor, LinesLeftAtAStopAreWrittenInOrder) {
    SetDebug(1, 1, 1, 1);
    const int kLines = 5000;
    for (int i = 0; i < kLines; ++i) TraceLine(TraceLevel::Step, TraceKind::InfoSend, "wridir", ("line " + std::to_string(i)).c_str());
    SetDebug(0, 0, 0, 0);

    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    // Only the steps between numbers are checked, so the test does not depend on where the counter
    // stood before.
    long first = NumberOf(lines[0]);
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(NumberOf(lines[i]), first + i);
        std::string tail = "|wridir    |  line " + std::to_string(i) + "\r\n";
        ASSERT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail);
    }
}

TEST_F(Monitor, CallersOnSeveralThreadsGetUniqueAscendingNumbers) {
    SetDebug(1, 1, 1, 1);
    const int kThreads = 4, kEach = 2000;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([t] {
            std::string text = "caller " + std::to_string(t);
            for (int i = 0; i < kEach; ++i) TraceLine(TraceLevel::Io, TraceKind::DataReceive, "LeerCarsPu", text.c_str());
        });
    }
    // The callers must finish before the trace is switched off. A line traced after that would be
    // filtered, and the count below would fall short.
    for (std::thread& c : callers) c.join();
    SetDebug(0, 0, 0, 0);

    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<int> perCaller(kThreads, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            // File order and number order have to agree across all callers. This holds only if a
            // line gets its number and its place in the queue in one step; otherwise two callers
            // could swap between the two.
            ASSERT_EQ(NumberOf(lines[i]), NumberOf(lines[i - 1]) + 1);
        }
        size_t at = lines[i].find("|DR|1|LeerCarsPu|     caller ");
        ASSERT_NE(at, std::string::npos) << lines[i];
        // The searched text is 29 characters long, so this offset is the caller's digit. One digit
        // is enough for four callers, and at() throws if the character is anything else.
        ++perCaller.at(static_cast<size_t>(lines[i][at + 29] - '0'));
    }
    for (int count : perCaller) EXPECT_EQ(count, kEach);
}

TEST_F(Monitor, BoundedQueueReportsWhatItDropped) {
    // Trace on with no thread draining: what the host sees when the monitor
    // thread could not be started.
    struct Row {
        size_t textLength;
        size_t lines;
    };
    // Each row aims at one bound of the queue. Short lines exceed the message count by 7. Lines of
    // 100000 characters use up the bytes: each takes more than 100000 with its prefix, so at least
    // 5 of them cannot fit.
    const Row rows[] = {
        {10, kQueueMaxMessages + 7},
        {100000, kQueueMaxBytes / 100000 + 5},
    };
    for (const Row& row : rows) {
        SetFlags(1, 0, 0, 0);
        std::string text(row.textLength, 'd');
        size_t seenBefore = Seen().size();
        for (size_t i = 0; i < row.lines; ++i) TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", text.c_str());

        size_t queued = g_Monitor.QueuedMessages();
        uint32_t dropped = g_Monitor.DroppedMessages();
        EXPECT_LE(queued, kQueueMaxMessages);
        // The fixed parts of a message take at least 36 bytes, so 30 is a low estimate and the
        // check cannot fail for a queue that keeps its bound.
        EXPECT_LE(queued * (text.size() + 30), kQueueMaxBytes);
        EXPECT_GT(dropped, 0u);
        EXPECT_EQ(queued + dropped, row.lines);
        EXPECT_EQ(Seen().size() - seenBefore, queued);

        // The log must hold only this row's batch, because the lines are counted below.
        remove("DezavOdod.log");
        g_Monitor.WriteMessages();
        EXPECT_EQ(g_Monitor.QueuedMessages(), 0u);
        EXPECT_EQ(g_Monitor.DroppedMessages(), 0u);
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), queued + 1);
        std::string report = std::to_string(dropped) + " trace lines dropped: the status queue was full\r\n";
        EXPECT_NE(lines.back().find("| E|6|InsertMess|" + report), std::string::npos) << lines.back();
        // The report takes the number right after the last queued line, which shows that dropped
        // lines used none. A gap in the log therefore never stands for drops; the report does.
        EXPECT_EQ(NumberOf(lines.back()), NumberOf(lines[lines.size() - 2]) + 1);
    }
}

// The threshold is 1001 * 1024 = 1025024 bytes, and the log is measured before the batch is
// written. At 1025023 the batch is still appended, although the file then ends above the
// threshold. One byte more and the log first becomes the old generation, replacing the former one,
// and the batch opens a new file.
TEST_F(Monitor, LogRotatesFromThousandAndOneKiB) {
    const struct {
        size_t size;
        bool rotates;
    } rows[] = {{1025023, false}, {1025024, true}};
    for (const auto& row : rows) {
        remove("DezavOdod.log");
        WriteBytes("DezavOdod.log", row.size, 'L');
        WriteBytes("DezavOdod.old", 10, 'O');
        SetFlags(1, 0, 0, 0);
        TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "next batch");
        g_Monitor.WriteMessages();

        std::string log = ReadFile("DezavOdod.log");
        std::string old = ReadFile("DezavOdod.old");
        ASSERT_GT(log.size(), 0u);
        EXPECT_NE(log.find("|ExeCmd    |next batch\r\n"), std::string::npos);
        if (row.rotates) {
            EXPECT_EQ(old, std::string(row.size, 'L'));
            EXPECT_EQ(log.find('L'), std::string::npos);
        } else {
            EXPECT_EQ(old, std::string(10, 'O'));
            EXPECT_EQ(log.substr(0, row.size), std::string(row.size, 'L'));
        }
    }
}

TEST_F(Monitor, RotationWithoutAnOldGeneration) {
    WriteBytes("DezavOdod.log", 1025024, 'L');
    CMonitorThread::RotateLogFile();
    EXPECT_FALSE(Exists("DezavOdod.log"));
    EXPECT_EQ(ReadFile("DezavOdod.old").size(), 1025024u);
    CMonitorThread::RotateLogFile();  // no log: nothing happens
    // The old generation has to survive a call that finds no log. A rotation that deleted it
    // before looking for the log would lose it here.
    EXPECT_EQ(ReadFile("DezavOdod.old").size(), 1025024u);
}

// The unload path ends the thread and empties the queue but leaves the trace flags on, which is
// why the line traced after the stop is still accepted.
TEST_F(Monitor, UnloadPathStopsTheThreadAndWritesTheQueue) {
    SetDebug(1, 1, 1, 1);
    ASSERT_EQ(g_Monitor.IsRunning(), 1);
    for (int i = 0; i < 1000; ++i) TraceLine(TraceLevel::Flow, TraceKind::InfoReceive, "ExeCmd", "queued at unload");
    g_Monitor.StopForUnload(false);
    EXPECT_EQ(g_Monitor.IsRunning(), 0);
    EXPECT_EQ(LinkSettings.monitorThread, nullptr);
    EXPECT_EQ(g_Monitor.QueuedMessages(), 0u);
    EXPECT_EQ(LogLines().size(), 1000u);

    // A line made after the stop (a port closed by the unload) is written by
    // the next batch.
    TraceLine(TraceLevel::Link, TraceKind::Info, "CortarCone", "Port Closed");
    // With no thread left, this second call has nothing to stop and still writes the waiting line,
    // so calling it again is allowed.
    g_Monitor.StopForUnload(false);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_NE(lines.back().find("Port Closed"), std::string::npos);
    // The stop left the main flag set, so the test clears it itself.
    SetFlags(0, 0, 0, 0);
}

// A suspended thread cannot see a request to end, so a stop that merely waited for it would hang.
// Finish has to cope with a thread that never ran, report success and still get the queued line
// into the log.
TEST_F(Monitor, ThreadNeverResumedIsStillStopped) {
    SetFlags(0, 0, 0, 0);
    ASSERT_EQ(g_Monitor.Init(0), 1);  // created, left suspended
    SetFlags(1, 0, 0, 0);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", "waiting for a thread");
    EXPECT_EQ(g_Monitor.Finish(), 1);
    EXPECT_EQ(g_Monitor.IsRunning(), 0);
    EXPECT_EQ(LogLines().size(), 1u);
}

}  // namespace
}  // namespace tracetest

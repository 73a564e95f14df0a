// SPDX-License-Identifier: MIT
// A command context over scripted links, the settings put back afterwards,
// and the trace lines captured when a test asks for them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <filesystem>

#include "support/settings_guard.h"
#include "support/trace_flags.h"
#include "support/wire.h"
#include "core/command_context.h"
#include "core/link_settings.h"
#include "direct/direct_exchange.h"
#include "direct_fakes.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

struct TracedLine {
    int level;
    std::string marker;    // "|IS|" and the like
    std::string function;  // the 10-character field, trailing blanks removed
    std::string text;      // without indentation and line end
};

class DirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        LinkSettings.deviceType = 1;
        LinkSettings.timeoutMs = 6000;
        LinkSettings.retries = 3;
        LinkSettings.millisecondTimeouts = false;
        cx = CommandContext{};
        cx.cMode = 'S';
        cx.nScale = 5;
    }

    // A read of PLU record record of scale 5, stuffed and ready to send.
    void RequestPluRead(int32_t mode, int record = 10) {
        cx.cMode = mode;
        cx.nScale = 5;
        cx.cCmd = 'P';
        cx.nFile = 1;
        cx.nRecord = record;
        BuildRecordHeader(cx, cx.bufOrd);
        ExpectReplyRecord(cx, cx.bufOrd);
        StuffRequest(7);
    }
    Bytes RequestFrame() const { return Bytes(cx.bufTx, cx.bufTx + txLength); }

    void TearDown() override {
        if (tracing_) {
            SetAllTraceFlags(0);
            g_Monitor.WriteMessages();  // empties the queue into the private log
            SetTraceObserver(nullptr, nullptr);
            ASSERT_EQ(chdir(home_.c_str()), 0);
            std::error_code error;
            std::filesystem::remove_all(dir_, error);
            ASSERT_FALSE(error) << "could not remove " << dir_ << ": " << error.message();
        }
    }

    // Every trace flag on; lines are collected, the log goes to a private
    // directory.
    void Trace() {
        char pattern[] = "/tmp/vand-direct-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        tracing_ = true;
        SetTraceObserver(&DirectTest::Observe, this);
        SetAllTraceFlags(1);
    }

    // Forgets the lines seen so far (and empties the queue behind them).
    void ClearTrace() {
        g_Monitor.WriteMessages();
        std::lock_guard<std::mutex> g(mutex_);
        lines_.clear();
    }
    bool Traced(const std::string& text) {
        for (const TracedLine& l : Lines())
            if (l.text == text) return true;
        return false;
    }

    std::vector<TracedLine> Lines() {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_;
    }
    std::vector<std::string> TextsOf(const std::string& function) {
        std::vector<std::string> out;
        for (const TracedLine& l : Lines())
            if (l.function == function) out.push_back(l.text);
        return out;
    }

    // The context's stuffed request of n bytes at bufOrd.
    void StuffRequest(int n) {
        cx.bufOrd[n] = testwire::Checksum(cx.bufOrd, static_cast<size_t>(n));
        const Bytes frame = testwire::Frame(Bytes(cx.bufOrd, cx.bufOrd + n + 1));
        std::copy(frame.begin(), frame.end(), cx.bufTx);
        txLength = static_cast<int>(frame.size());
    }

    CommandContext cx;
    FakeClock clock;
    ScriptedSerial serial{clock};
    ScriptedDatagram datagram{clock};
    SerialExchange serialLink{serial, clock};
    UdpExchange udpLink{datagram, clock};
    int txLength = 0;

private:
    static void Observe(const char* message, void* self) {
        DirectTest* t = static_cast<DirectTest*>(self);
        std::string m = message;
        TracedLine l{};
        // "0001:" number, 12 characters of time, 4 of marker, "%d|" level,
        // 10 of name, "|", indentation, text, CR LF.
        size_t p = m.find(':');
        if (p == std::string::npos || m.size() < p + 1 + 12 + 4) return;
        p += 1 + 12;
        l.marker = m.substr(p, 4);
        p += 4;
        size_t bar = m.find('|', p);
        if (bar == std::string::npos) return;
        l.level = atoi(m.substr(p, bar - p).c_str());
        p = bar + 1;
        l.function = m.substr(p, 10);
        while (!l.function.empty() && l.function.back() == ' ') l.function.pop_back();
        p += 11;
        p += static_cast<size_t>(l.level < 6 ? 6 - l.level : 0);
        l.text = p < m.size() ? m.substr(p) : "";
        if (l.text.size() >= 2 && l.text.compare(l.text.size() - 2, 2, "\r\n") == 0)
            l.text.resize(l.text.size() - 2);
        std::lock_guard<std::mutex> g(t->mutex_);
        t->lines_.push_back(l);
    }

    SettingsGuard settings_;
    bool tracing_ = false;
    std::string dir_, home_;
    std::mutex mutex_;
    std::vector<TracedLine> lines_;
};

// The scale's good answer to RequestPluRead of record 10.
inline Reply GoodPluReply() {
    Reply r;
    r.origin = 5;
    r.code = 'p';
    r.file = 1;
    r.record = 10;
    r.data = {0x12, 0x34};
    return r;
}

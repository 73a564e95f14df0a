// SPDX-License-Identifier: MIT
// Captures the trace as parsed lines and puts the link settings back after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/settings_guard.h"
#include "support/trace_flags.h"
#include "core/link_settings.h"
#include "link/socket_link.h"
#include "trace/trace.h"

struct TracedLine {
    std::string marker;    // "| I|", "|DS|", ...
    int level = -1;
    std::string function;  // the 10-character field, trailing spaces removed
    std::string text;      // after the indentation, without CR LF

    bool Is(int lvl, const char* mark, const std::string& fn) const {
        return level == lvl && marker == mark && function == FunctionField(fn);
    }
    static std::string FunctionField(const std::string& fn) {
        std::string f = fn.substr(0, 10);
        while (!f.empty() && f.back() == ' ') f.pop_back();
        return f;
    }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceObserver(&LinkTest::Observe, this);
        SetAllTraceFlags(1);
    }
    void TearDown() override {
        SetTraceObserver(nullptr, nullptr);
        SetAllTraceFlags(0);
    }

    std::vector<TracedLine> Lines() {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_;
    }
    // The lines of one function at one level and kind marker.
    std::vector<std::string> TextsOf(int level, const char* marker, const std::string& function) {
        std::vector<std::string> out;
        for (const TracedLine& l : Lines()) {
            if (l.Is(level, marker, function)) out.push_back(l.text);
        }
        return out;
    }
    void ClearTrace() {
        std::lock_guard<std::mutex> g(mutex_);
        lines_.clear();
    }

private:
    // "NNNN:" then "HH:MM:SS,mmm", the marker, "level|", the function field,
    // "|", the indentation and the text.
    static TracedLine Parse(const char* message) {
        TracedLine l;
        std::string m(message);
        size_t at = m.find(':');
        if (at == std::string::npos || m.size() < at + 1 + 12 + 4) return l;
        at += 1 + 12;
        l.marker = m.substr(at, 4);
        at += 4;
        size_t bar = m.find('|', at);
        if (bar == std::string::npos) return l;
        l.level = std::atoi(m.substr(at, bar - at).c_str());
        at = bar + 1;
        if (m.size() < at + 11) return l;
        l.function = TracedLine::FunctionField(m.substr(at, 10));
        at += 11;
        int indent = l.level >= 6 ? 0 : 6 - l.level;
        at += static_cast<size_t>(indent);
        l.text = at <= m.size() ? m.substr(at) : std::string();
        while (!l.text.empty() && (l.text.back() == '\n' || l.text.back() == '\r')) l.text.pop_back();
        return l;
    }
    static void Observe(const char* message, void* self) {
        LinkTest* t = static_cast<LinkTest*>(self);
        std::lock_guard<std::mutex> g(t->mutex_);
        t->lines_.push_back(Parse(message));
    }

    SettingsGuard settings_;
    std::mutex mutex_;
    std::vector<TracedLine> lines_;
};

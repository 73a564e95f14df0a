// SPDX-License-Identifier: MIT
// Runs the application object over the in-process scale with the trace
// captured, and puts the settings back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/settings_guard.h"
#include "support/trace_flags.h"
#include "core/link_settings.h"
#include "fake_scale.h"
#include "interface/scale_link_app.h"
#include "trace/trace.h"

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        app().SetLinks(&scale, nullptr, &clock);
        SetTraceObserver(&InterfaceTest::Observe, this);
        SetAllTraceFlags(1);
    }
    void TearDown() override {
        SetTraceObserver(nullptr, nullptr);
        SetAllTraceFlags(0);
        app().portOpen = 0;
        app().ethernetInUse = 0;
        app().g_bLabelErase = 0;
        app().ChooseCommands();
        app().SetLinks(nullptr, nullptr, nullptr);
    }

    static CScaleLinkApp& app() { return theApp(); }

    // Pretends the serial port is open with the device type in force; every
    // exchange goes to the fake scale.
    void OpenFakePort() {
        app().portOpen = 1;
        app().ChooseCommands();
    }

    // Trace texts (after the "|name|" field and indentation) written by one function.
    std::vector<std::string> TextsOf(const std::string& function) {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<std::string> out;
        for (const std::string& line : lines_) {
            std::string field = "|" + function;
            field.resize(std::max<size_t>(field.size(), 11), ' ');
            field = field.substr(0, 11) + "|";
            size_t at = line.find(field);
            if (at == std::string::npos) continue;
            std::string text = line.substr(at + field.size());
            size_t start = text.find_first_not_of(' ');
            text = start == std::string::npos ? "" : text.substr(start);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    void ClearTrace() {
        std::lock_guard<std::mutex> g(mutex_);
        lines_.clear();
    }

    FakeClock clock;
    FakeScale scale{clock};

private:
    static void Observe(const char* message, void* self) {
        InterfaceTest* t = static_cast<InterfaceTest*>(self);
        std::lock_guard<std::mutex> g(t->mutex_);
        t->lines_.push_back(message);
    }

    SettingsGuard settings_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

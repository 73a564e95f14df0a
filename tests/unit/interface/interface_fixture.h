// Runs the application object over the in-process scale with the trace
// captured, and puts the settings back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/trace_flags.h"
#include "core/globals.h"
#include "core/link_settings.h"
#include "fake_scale.h"
#include "interface/scale_link_app.h"
#include "link/datagram_link.h"
#include "trace/trace.h"

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Snapshot();
        app().SetLinks(DirectLinks{&scale, &SocketDatagramLink(), &clock});
        SetTraceObserver(&InterfaceTest::Observe, this);
        SetAllTraceFlags(1);
    }
    void TearDown() override {
        SetTraceObserver(nullptr, nullptr);
        SetAllTraceFlags(0);
        Restore(saved_);
        app().SetLinks(DirectLinks{&PortSerialLink(), &SocketDatagramLink(), &SystemClock()});
    }

    static CScaleLinkApp& app() { return theApp(); }

    // Pretends the serial port is open; every exchange goes to the fake scale.
    void OpenFakePort() { LinkSettings.portOpen = 1; }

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
    struct Saved {
        uint32_t portIndex, baudIndex, parityIndex, dataBitsIndex, stopBitsIndex, portOption;
        int32_t portOpen, deviceType, timeoutMs, retries, numM, param4, ethernet, labelErase;
    };
    static Saved Snapshot() {
        const CLinkSettings& s = LinkSettings;
        return {s.portIndex, s.baudIndex, s.parityIndex, s.dataBitsIndex, s.stopBitsIndex,
                s.portOption, s.portOpen, s.deviceType, s.timeoutMs, s.retries, s.numM, s.param4,
                ethernetInUse, g_bLabelErase};
    }
    static void Restore(const Saved& v) {
        CLinkSettings& s = LinkSettings;
        s.portIndex = v.portIndex; s.baudIndex = v.baudIndex; s.parityIndex = v.parityIndex;
        s.dataBitsIndex = v.dataBitsIndex; s.stopBitsIndex = v.stopBitsIndex;
        s.portOption = v.portOption; s.portOpen = v.portOpen; s.deviceType = v.deviceType;
        s.timeoutMs = v.timeoutMs; s.retries = v.retries; s.numM = v.numM; s.param4 = v.param4;
        ethernetInUse = v.ethernet;
        g_bLabelErase = v.labelErase;
    }
    static void Observe(const char* message, void* self) {
        InterfaceTest* t = static_cast<InterfaceTest*>(self);
        std::lock_guard<std::mutex> g(t->mutex_);
        t->lines_.push_back(message);
    }

    Saved saved_{};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

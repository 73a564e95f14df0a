// SPDX-License-Identifier: MIT
// A link object over a scripted gateway box and a clock that moves only while
// the exchange sleeps, with the settings and wridirEvent of a gateway device.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "link/comm_port.h"
#include "link/serial_link.h"
#include "support/fake_clock.h"
#include "support/settings_guard.h"

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Answers every write at once with what respond makes of it (the k-th write
// counted from 0), or with nothing; bytes put off with Later arrive when the
// clock reaches their time.
class ScriptedBox : public SerialLink {
public:
    explicit ScriptedBox(FakeClock& clock) : clock_(clock) {}

    bool purge() override {
        pending_.clear();
        return true;
    }
    bool write(const uint8_t* data, int n) override {
        writes.emplace_back(data, data + n);
        if (respond) {
            Bytes r = respond(writes.back(), static_cast<int>(writes.size()) - 1);
            pending_.insert(pending_.end(), r.begin(), r.end());
        }
        return true;
    }
    int waiting(uint32_t* errors) override {
        if (errors != nullptr) *errors = 0;
        Arrive();
        return static_cast<int>(pending_.size());
    }
    int read(uint8_t* data, int n) override {
        Arrive();
        int k = 0;
        while (k < n && !pending_.empty()) {
            data[k++] = pending_.front();
            pending_.pop_front();
        }
        return k;
    }
    bool waitReadable(unsigned timeoutMs) override {
        ++waits;
        Arrive();
        if (!pending_.empty()) return true;
        if (!later_.empty() && later_.begin()->first <= clock_.ms + timeoutMs) {
            clock_.ms = later_.begin()->first;
            Arrive();
            return true;
        }
        clock_.ms += timeoutMs;
        return false;
    }
    bool escape(unsigned) override { return true; }
    void queue(const Bytes& b) { pending_.insert(pending_.end(), b.begin(), b.end()); }
    // b arrives ms from now.
    void Later(uint64_t ms, const Bytes& b) { later_.emplace(clock_.ms + ms, b); }
    size_t pending() const { return pending_.size(); }

    std::function<Bytes(const Bytes&, int)> respond;
    std::vector<Bytes> writes;
    int waits = 0;

private:
    void Arrive() {
        while (!later_.empty() && later_.begin()->first <= clock_.ms) {
            queue(later_.begin()->second);
            later_.erase(later_.begin());
        }
    }
    FakeClock& clock_;
    std::deque<uint8_t> pending_;
    std::multimap<uint64_t, Bytes> later_;
};

// A record frame as the box sends it: STX, line, CR LF, check digits, ETX.
// (Frames are put together as strings: g++ 12 misreads a vector that grows
// from one byte.)
inline Bytes RecordFrame(const std::string& line, int checkDelta = 0) {
    unsigned sum = 0;
    for (unsigned char c : line) sum += c;
    sum = (sum + static_cast<unsigned>(checkDelta)) % 100;
    const char digits[] = {static_cast<char>('0' + sum / 10), static_cast<char>('0' + sum % 10), '\0'};
    return B("\x02" + line + "\r\n" + digits + "\x03");
}
inline Bytes EotFrame() { return RecordFrame(std::string(1, '\x04')); }
// A line frame as it goes out: STX, the eight characters, ETX and a zero.
inline Bytes Cat11(const std::string& eight) { return B("\x02" + eight + "\x03" + std::string(1, '\0')); }

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        LinkSettings.deviceType = 0;
        LinkSettings.timeoutMs = 6000;
        LinkSettings.retries = 3;
        if (LinkSettings.wridirEvent == nullptr) {
            LinkSettings.wridirEvent = plat::eventCreate(true, false);
            ownEvent_ = true;
        }
        port.SetTransports(&box, nullptr, &clock);
        port.portOpen = 1;
    }
    void TearDown() override {
        port.portOpen = 0;
        port.SetTransports(nullptr, nullptr, nullptr);
        if (ownEvent_) {
            plat::eventClose(LinkSettings.wridirEvent);
            LinkSettings.wridirEvent = nullptr;
        } else {
            plat::eventReset(LinkSettings.wridirEvent);
        }
    }

    SettingsGuard settings_;
    FakeClock clock;
    ScriptedBox box{clock};
    CCommPort port;
    CommandContext cx;

private:
    bool ownEvent_ = false;
};

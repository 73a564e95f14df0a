// SPDX-License-Identifier: MIT
// An in-process stand-in for a scale on the serial port: it answers every
// request at once with a well-formed reply, and counts what it was sent.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "link/clock.h"
#include "support/fake_clock.h"
#include "link/serial_link.h"

struct SentRequest {
    std::vector<uint8_t> bytes;  // freed of escapes, "||" and "}" removed
};

class FakeScale : public SerialLink {
public:
    explicit FakeScale(FakeClock& clock) : clock_(clock) {}

    bool purge() override { return purgeOk; }
    bool write(const uint8_t* data, int n) override;
    int waiting(uint32_t* errors) override {
        if (errors) *errors = 0;
        return static_cast<int>(pending_.size());
    }
    int read(uint8_t* data, int n) override {
        int k = 0;
        while (k < n && !pending_.empty()) {
            data[k++] = pending_.front();
            pending_.pop_front();
        }
        return k;
    }
    bool waitReadable(unsigned timeoutMs) override {
        if (!pending_.empty()) return true;
        clock_.sleepMs(timeoutMs);
        return false;
    }
    bool escape(unsigned) override { return true; }

    bool purgeOk = true;
    std::vector<SentRequest> requests;

private:
    FakeClock& clock_;
    std::deque<uint8_t> pending_;
};

// SPDX-License-Identifier: MIT
// A serial line for the fuzz targets: hands the input out a piece at a time,
// in sizes the bytes themselves choose, and falls silent once it is used up,
// which every exchange ends by its time-out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/serial_link.h"
#include "support/fake_clock.h"

class FuzzLine : public SerialLink {
public:
    FuzzLine(const uint8_t* data, size_t n, FakeClock& clock) : data_(data), n_(n), clock_(clock) {}
    bool purge() override { return true; }
    bool write(const uint8_t*, int) override { return true; }
    int waiting(uint32_t* errors) override {
        if (errors) *errors = 0;
        if (at_ >= n_) return 0;
        size_t piece = 1 + data_[at_] % 64;
        return static_cast<int>(piece < n_ - at_ ? piece : n_ - at_);
    }
    int read(uint8_t* out, int n) override {
        int k = 0;
        while (k < n && at_ < n_) out[k++] = data_[at_++];
        return k;
    }
    bool waitReadable(unsigned timeoutMs) override {
        if (at_ < n_) return true;
        clock_.sleepMs(timeoutMs);
        return false;
    }
    bool escape(unsigned) override { return true; }

private:
    const uint8_t* data_;
    size_t n_;
    size_t at_ = 0;
    FakeClock& clock_;
};

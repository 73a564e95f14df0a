// SPDX-License-Identifier: MIT
// Scripted links and a hand-driven clock for the Direct exchanges: time moves
// only when an exchange sleeps on a link, so time-outs cost no real time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <functional>
#include <vector>

#include "direct/direct_codec.h"
#include "link/clock.h"
#include "support/fake_clock.h"
#include "support/wire.h"
#include "link/datagram_link.h"
#include "link/serial_link.h"

using Bytes = std::vector<uint8_t>;

// A serial port whose input is scripted per write: after the k-th successful
// write the bytes of replies[k] arrive (nothing when the list is shorter), or
// what respond() makes of the frame written.
class ScriptedSerial : public SerialLink {
public:
    explicit ScriptedSerial(FakeClock& clock) : clock_(&clock) {}

    bool purge() override {
        ++purges;
        if (purges == failPurgeAt) return false;
        pending_.clear();
        return true;
    }
    bool write(const uint8_t* data, int n) override {
        ++writeCalls;
        if (writeCalls <= failWrites || writeCalls == failWriteCall) return false;
        Bytes frame(data, data + n);
        writes.push_back(frame);
        writeTimes.push_back(clock_->ms);
        size_t k = writes.size() - 1;
        if (respond) {
            Bytes r = respond(frame, static_cast<int>(k));
            pending_.insert(pending_.end(), r.begin(), r.end());
        } else if (k < replies.size()) {
            pending_.insert(pending_.end(), replies[k].begin(), replies[k].end());
        }
        return true;
    }
    int waiting(uint32_t* errors) override {
        if (errors) *errors = 0;
        // A busy loop would never let the clock move; move it, so that such a
        // loop ends and shows in the poll count instead of hanging the test.
        if (++polls % 100000 == 0) clock_->ms += 1000;
        return static_cast<int>(pending_.size());
    }
    int read(uint8_t* data, int n) override {
        ++reads;
        int k = 0;
        while (k < n && !pending_.empty()) {
            data[k++] = pending_.front();
            pending_.pop_front();
        }
        return k;
    }
    bool waitReadable(unsigned timeoutMs) override {
        ++waits;
        if (!pending_.empty()) return true;
        clock_->ms += timeoutMs;
        return false;
    }
    bool escape(unsigned) override { return true; }

    std::vector<Bytes> replies;
    std::function<Bytes(const Bytes&, int)> respond;
    std::vector<Bytes> writes;
    std::vector<uint64_t> writeTimes;
    int failPurgeAt = 0;  // 1-based purge call that fails; 0 none
    int failWrites = 0;     // writes that fail before the first succeeds
    int failWriteCall = 0;  // 1-based write call that fails; 0 none
    int writeCalls = 0;
    int purges = 0;
    long polls = 0;
    int reads = 0;
    int waits = 0;

private:
    FakeClock* clock_;
    std::deque<uint8_t> pending_;
};

// A UDP socket whose datagrams are scripted per send.
class ScriptedDatagram : public DatagramLink {
public:
    explicit ScriptedDatagram(FakeClock& clock) : clock_(&clock) {}

    int send(const uint8_t* data, int n) override {
        ++sendCalls;
        if (failSends > 0) {
            --failSends;
            return -1;
        }
        Bytes frame(data, data + n);
        sends.push_back(frame);
        size_t k = sends.size() - 1;
        if (respond) {
            for (Bytes& d : respond(frame, static_cast<int>(k))) queue_.push_back(d);
        } else if (k < replies.size()) {
            for (const Bytes& d : replies[k]) queue_.push_back(d);
        }
        return n;
    }
    int receive(uint8_t* data, int cap, bool* truncated) override {
        if (++polls % 100000 == 0) clock_->ms += 1000;
        if (truncated) *truncated = false;
        if (queue_.empty()) return -1;
        Bytes d = queue_.front();
        queue_.pop_front();
        int n = static_cast<int>(d.size());
        int kept = n < cap ? n : cap;
        for (int i = 0; i < kept; ++i) data[i] = d[static_cast<size_t>(i)];
        if (n > cap && truncated) *truncated = true;
        return n;
    }
    bool waitReadable(unsigned timeoutMs) override {
        ++waits;
        if (!queue_.empty()) return true;
        clock_->ms += timeoutMs;
        return false;
    }

    void queue(const Bytes& d) { queue_.push_back(d); }

    std::vector<std::vector<Bytes>> replies;
    std::function<std::vector<Bytes>(const Bytes&, int)> respond;
    std::vector<Bytes> sends;
    int failSends = 0;
    int sendCalls = 0;
    long polls = 0;
    int waits = 0;

private:
    FakeClock* clock_;
    std::deque<Bytes> queue_;
};

// The request bytes of a frame as it travels: bars and brace removed,
// escapes restored; the checksum is the last byte.
inline Bytes Unstuff(const Bytes& frame) { return testwire::Body(frame); }

// A reply frame as it travels: header, data, checksum (off by checksumDelta).
struct Reply {
    uint8_t dest = 0;
    uint8_t origin = 5;
    uint8_t code = 'p';
    uint8_t file = 1;
    uint16_t record = 0;
    uint8_t selector = 0;
    Bytes data;
    int checksumDelta = 0;

    Bytes body() const {
        // Sized once: appending to the header drew a false -Warray-bounds from g++ 12.
        const uint8_t header[] = {dest, origin, code, file, static_cast<uint8_t>(record & 0xFF),
                                  static_cast<uint8_t>(record >> 8), selector};
        Bytes b(sizeof header + data.size());
        std::copy(std::begin(header), std::end(header), b.begin());
        std::copy(data.begin(), data.end(), b.begin() + sizeof header);
        return b;
    }
    Bytes frame() const {
        Bytes b = body();
        b.push_back(static_cast<uint8_t>(testwire::Checksum(b) + checksumDelta));
        return testwire::Frame(b);
    }
};

// The reply a well-behaved scale gives to a request frame.
inline Reply ReplyFor(const Bytes& frame, Bytes data = {}) {
    Bytes req = Unstuff(frame);
    Reply r;
    r.origin = static_cast<uint8_t>(req[0] & 0x7F);
    r.code = static_cast<uint8_t>(req[2] | 0x20);
    r.file = req.size() > 3 ? req[3] : 0;
    if (req.size() > 6) {
        r.record = static_cast<uint16_t>(req[4] | (req[5] << 8));
        r.selector = req[6];
    }
    r.data = std::move(data);
    return r;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

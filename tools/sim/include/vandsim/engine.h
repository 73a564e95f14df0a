// SPDX-License-Identifier: MIT
// The simulated scale itself: its files of records, the requests it answers
// and the replies it builds, with no I/O of its own. A transport (SimServer)
// hands it the bytes received and sends what it returns.
//
// Every public method takes the engine's lock, so a test thread may schedule
// faults, read records and read the frame log while a server thread feeds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "vandsim/faults.h"
#include "vandsim/request_log.h"
#include "vandsim/wire.h"

namespace vandsim {

// One reply as it is to leave: the bytes on the wire, after what delay, and
// (UDP) whether it leaves from the second socket.
struct Reply {
    Bytes bytes;
    uint32_t delayMs = 0;
    bool otherPort = false;
};

// What the special commands and the no-answer frames did to one scale.
struct ScaleStatus {
    bool blocked = false;
    unsigned blockCount = 0;    // 'J' with value 255
    unsigned clearCount = 0;    // 'J' with any other value
    int lastClearValue = -1;
    unsigned confirmCount = 0;  // 'j' frames, which get no reply
    int lastConfirmValue = -1;
    std::string password;       // six characters, one per nibble of the last 'O'
};

struct EngineCounters {
    uint32_t requests = 0;      // frames (serial) or datagrams (UDP) received
    uint32_t badChecksums = 0;  // requests dropped for their checksum
    uint32_t malformed = 0;     // bad escapes, wrong length for the command
    uint32_t notAddressed = 0;  // requests for a scale that is not simulated
    uint32_t refusals = 0;      // refusal replies sent (faults included)
};

class Engine : public RequestLog {
public:
    // The scales that answer, by number (0 to 255); the first answers address 0 too.
    explicit Engine(std::vector<unsigned> scales = {1});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::vector<unsigned>& scales() const { return scales_; }
    bool serves(unsigned scale) const;

    // Serial input: bytes as they arrive, in any pieces. Every complete frame
    // is logged, counted as one request and answered. The engine collects one
    // stream; a transport of its own collects frames itself (handleFrame).
    std::vector<Reply> feed(const uint8_t* data, size_t n);
    std::vector<Reply> feed(const Bytes& data) { return feed(data.data(), data.size()); }
    // One complete serial frame, from "||" to "}": logged, counted, answered.
    std::vector<Reply> handleFrame(const Bytes& frame);
    // UDP input: one datagram, logged whole and counted as one request; every
    // frame found in it is answered.
    std::vector<Reply> handleDatagram(const uint8_t* data, size_t n);
    std::vector<Reply> handleDatagram(const Bytes& data) { return handleDatagram(data.data(), data.size()); }

    // Stores data (at most the file's record size; shorter data fills the
    // front) as a record. Fails for a scale not simulated, an unknown file or
    // a record beyond the file's capacity.
    bool putRecord(unsigned scale, unsigned file, unsigned record, const Bytes& data, unsigned selector = 0);
    // The record's data bytes, zeros when never written; empty when the
    // record does not exist.
    Bytes record(unsigned scale, unsigned file, unsigned record, unsigned selector = 0) const;

    ScaleStatus status(unsigned scale) const;
    EngineCounters counters() const;

    // Faults and the frame log: RequestLog. A request is a whole serial frame
    // or a datagram; the log gives each in hexadecimal.


private:
    struct Target {
        unsigned scale;
        uint8_t origin;
    };
    using Key = std::tuple<unsigned, unsigned, unsigned, unsigned>;  // scale, file, selector, record

    std::vector<FaultRule> receive(const uint8_t* data, size_t n);
    std::vector<Reply> answerFrame(const Bytes& frame, const std::vector<FaultRule>& faults);
    std::vector<Reply> answer(const Bytes& request, std::vector<FaultRule> faults);
    bool findTarget(uint8_t address, Target& target) const;
    Bytes execute(const Bytes& request, const Target& target, bool magic);
    Bytes refusal(const Bytes& request, uint8_t origin);

    std::vector<unsigned> scales_;
    std::map<Key, Bytes> records_;
    std::map<unsigned, ScaleStatus> status_;
    EngineCounters counters_;
    FrameCollector collector_;
};

}  // namespace vandsim

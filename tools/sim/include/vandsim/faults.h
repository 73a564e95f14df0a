// SPDX-License-Identifier: MIT
// Misbehaviour on request: which replies the simulated scale spoils, and how.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vandsim {

enum class FaultKind {
    Silence,      // no reply; the request is not carried out
    BadChecksum,  // the reply's checksum byte is wrong
    Nack,         // a refusal (0x15 0xEE) instead of the reply; not carried out
    OtherScale,   // the reply's origin byte names another scale
    OtherRecord,  // the reply names another record (record number + value)
    Garbage,      // junk bytes before the reply frame
    Truncated,    // the reply without its closing '}'
    Delay,        // the reply leaves after value milliseconds
    Duplicate,    // the reply is sent twice
    OtherPort,    // UDP: the reply leaves from a second socket (another port)
    Endless,      // gateway: STX and value bytes without ETX instead of the frame
    NoCrLf,       // gateway: the line analysis without its leading CR LF
    DoubleAck,    // gateway: an ACK answer twice, the copy value ms after it
    AckStorm,     // gateway: value ACK bytes (half at once, then one a ms) instead of a lone ACK; not carried out
    Late,         // gateway: the answer held back until the box next answers
    PastRange,    // gateway: the read goes on past its last record (value records; 0: without end)
    ShortLine,    // gateway: the record lines of a read cut to value characters
};

const char* faultName(FaultKind kind);

struct FaultRule {
    enum class Trigger {
        Every,   // every request
        Range,   // requests first to last (1-based count of frames received)
        Chance,  // each request with probability chance, from the seeded generator
    };
    FaultKind kind = FaultKind::Silence;
    // Delay, DoubleAck: milliseconds; OtherRecord: added to the record number;
    // Endless: bytes; AckStorm: ACK bytes; PastRange: records; ShortLine: characters
    uint32_t value = 0;
    Trigger trigger = Trigger::Every;
    // Gateway: only the requests for this scale (the scale of a frame, or of
    // the read or write under way for an ACK or NAK); -1 for every request.
    int scale = -1;
    uint32_t first = 0;
    uint32_t last = 0;
    double chance = 0.0;
};

// The value a kind takes when the text gives none.
uint32_t defaultFaultValue(FaultKind kind);

// KIND[=VALUE][@N | @N-M | @* | :p=P]; without a trigger the fault hits every
// request. Kinds: silence, checksum, nack, other-scale, other-record, garbage,
// truncated, delay, duplicate, other-port, and for the gateway box endless,
// no-crlf, double-ack, ack-storm, late, past-range and short-line.
bool parseFaultRule(const std::string& text, FaultRule& rule, std::string& error);

// Record numbers 0xFF01 to 0xFF0A ask for a fault in the request itself, one
// number per kind in the order of FaultKind, from Silence to OtherPort. They lie beyond every file's
// capacity, so no real record is shadowed.
constexpr uint32_t kMagicRecordBase = 0xFF00;
bool magicFault(uint32_t record, FaultKind& kind);

// The rules in force and the generator behind the probabilistic ones.
class FaultPlan {
public:
    void add(const FaultRule& rule) { rules_.push_back(rule); }
    void clear() { rules_.clear(); }
    void seed(uint32_t value) { random_.seed(value); }
    bool empty() const { return rules_.empty(); }

    // The faults that hit request number n. Every Chance rule draws once per
    // request, so a given seed gives the same faults for the same requests.
    std::vector<FaultRule> select(uint32_t n);

private:
    std::vector<FaultRule> rules_;
    std::mt19937 random_{1};
};

}  // namespace vandsim

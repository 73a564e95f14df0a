// The soak over one link: calls planned at random from the run's seed, faults
// drawn for the requests each call may make, the pty's peer going away now
// and then, the trace switched on and off in stretches, and every invariant
// checked after every call.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "soak_calls.h"
#include "soak_links.h"
#include "trace_audit.h"

namespace soak {

struct Tally {
    unsigned calls = 0, reads = 0, writes = 0, specials = 0, hangUps = 0, probes = 0, faults = 0;
    size_t traceLines = 0;
    std::map<int, unsigned> codes;
    double seconds = 0;
    bool capped = false;  // the time bound ended the run before its calls
};

class SoakDriver {
public:
    SoakDriver(SoakLink& link, uint32_t seed, unsigned calls, unsigned seconds);
    // "" when every call kept every invariant, else the first that did not.
    std::string Run();
    std::string Summary() const;

private:
    struct Drawn {
        uint32_t offset;  // 1: the first request of the call
        FaultDraw fault;
    };

    std::string Step(unsigned index, bool hangUp);
    std::string Perform(const Call& call, const std::vector<Drawn>& faults, bool* spoiled, int* code);
    void StartStretch(Dice& dice);
    std::string EndStretch();

    SoakLink& link_;
    uint32_t seed_;
    uint32_t stream_;
    unsigned calls_;
    std::chrono::steady_clock::duration bound_;
    unsigned perMille_;  // the link's rate of faults, or the environment's
    PluModel model_;
    TraceAudit audit_;
    Tally tally_;
    bool traced_ = false;
    unsigned stretchCalls_ = 0, stretchLength_ = 0;
    bool previousSpoiled_ = false;
    int descriptorsOpen_ = -1;
    unsigned confirmsBase_ = 0;  // the scale's count of clrgt confirmations at the start
    unsigned confirmsSent_ = 0;  // confirmations of the clrgt calls that returned 0
};

}  // namespace soak

// The links the soak runs over: the Direct protocol on a pty and on UDP, and
// a gateway box on a pty. Each brings its simulator, the faults that mean
// something on it (and how much of a time-out each may cost), and the codes
// its exchanges end with.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/faults.h"

namespace soak {

struct FaultDraw {
    vandsim::FaultKind kind;
    uint32_t value;
    unsigned weight;       // of the fault on a single request
    unsigned burstWeight;  // of a run of it on requests that follow each other
    // How long after the call a reply that this fault held back may still
    // arrive, at most: the library's time-out passed before it gave up.
    uint32_t lateMs;
};

class SoakLink {
public:
    virtual ~SoakLink() = default;
    virtual const char* Name() const = 0;

    // Starts the simulator and opens the library's link on it, with the
    // short time-outs of the soak; "" or what failed.
    virtual std::string Open() = 0;
    virtual void Close() = 0;

    // The peer of a pty goes away (from another thread, while a call runs)
    // and comes back on a new pty, which the library opens again.
    virtual bool HangsUp() const { return false; }
    virtual void HangUp() {}
    virtual std::string ComeBack() { return ""; }

    // The simulator's requests so far, and a fault for request number n.
    virtual uint32_t Requests() const = 0;
    virtual void AddFault(uint32_t n, const FaultDraw& fault) = 0;
    virtual void ClearFaults() = 0;
    virtual vandsim::ScaleStatus Status() const = 0;

    const std::vector<FaultDraw>& Faults() const { return faults_; }
    // Chance that a request is spoiled, per mille.
    unsigned FaultPerMille() const { return perMille_; }
    bool Ends(int code) const { return codes_.count(code) != 0; }
    // A gateway's end frame names no read: one of an attempt before, come
    // late, cannot be told from the end of the next one.
    virtual bool AnswersNameNoRecord() const { return false; }
    // Special commands through a gateway carry one digit.
    int MaxClearValue() const { return maxClear_; }

    vandsim::Engine engine;

protected:
    SoakLink(std::vector<FaultDraw> faults, unsigned perMille, std::set<int> codes, int maxClear);

private:
    std::vector<FaultDraw> faults_;
    unsigned perMille_;
    std::set<int> codes_;
    int maxClear_;
};

// "serial", "udp" or "gateway".
std::unique_ptr<SoakLink> MakeSoakLink(const std::string& name);

}  // namespace soak

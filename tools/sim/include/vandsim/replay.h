// SPDX-License-Identifier: MIT
// A recorded session served again: each request that arrives gets the reply
// that the log shows for the same request, the next one not yet used, with
// the recorded delay divided by the speed. A request the log has no reply
// for is reported and gets silence, as a scale that is not there.
//
//     vandsim::Replay replay(script, vandsim::ReplayLink::Serial, 1.0);
//     vandsim::SimServer server(replay);
//     std::string pty = server.startPty();
//
// Every public method takes the replay's lock, so a test may read the
// reports while a server thread feeds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "vandsim/gateway_wire.h"
#include "vandsim/reply_source.h"
#include "vandsim/replay_script.h"
#include "vandsim/request_log.h"

namespace vandsim {

struct ReplayCounters {
    uint32_t requests = 0;   // requests received
    uint32_t replayed = 0;   // answered from the log (a recorded silence included)
    uint32_t unmatched = 0;  // not in the log, or more often than there: silence
    uint32_t rebuilt = 0;    // replies whose hidden bytes were rebuilt from the request
    uint32_t lost = 0;       // replies whose hidden bytes could not be rebuilt: silence
    uint32_t unanswerable = 0;  // Direct 'j' frames, which never get a reply, not in the log
};

class Replay final : public RequestLog, public ReplySource {
public:
    static constexpr double kMinSpeed = 0.001;
    static constexpr double kMaxSpeed = 1000000.0;

    // Serves the steps of the script that belong to link; speed divides the
    // recorded delays (kMinSpeed to kMaxSpeed).
    Replay(const ReplayScript& script, ReplayLink link, double speed = 1.0);

    ReplayLink link() const { return link_; }
    size_t steps() const { return steps_.size(); }

    std::vector<Reply> serialBytes(const uint8_t* data, size_t n, std::vector<std::string>* logged) override;
    std::vector<Reply> datagram(const uint8_t* data, size_t n) override;
    bool servesUdp() const override { return link_ == ReplayLink::Udp; }
    bool gatewayText() const override { return link_ == ReplayLink::Gateway; }
    std::vector<std::string> frameLog() const override { return RequestLog::frameLog(); }

    // One line per request that got silence for want of a reply in the log
    // (or of its hidden bytes); also written to the report stream.
    std::vector<std::string> reports() const;
    void setReportStream(std::FILE* out);
    ReplayCounters counters() const;
    // Steps of the script not used so far.
    size_t unused() const;

private:
    std::vector<Reply> answer(const Bytes& request);
    long findStep(const Bytes& request);
    void report(const std::string& line);

    ReplayLink link_;
    double speed_;
    std::vector<ReplayStep> steps_;
    std::vector<bool> used_;
    // Requests shown whole: the steps for each, in log order, not yet used.
    std::map<Bytes, std::deque<size_t>> byRequest_;
    // Requests with hidden bytes, in log order: matched on the bytes shown.
    std::vector<size_t> hiddenRequests_;
    std::vector<std::string> reports_;
    std::FILE* reportTo_ = nullptr;
    ReplayCounters counters_;
    FrameCollector frames_;
    gateway::Collector units_;
};

// Rebuilds the bytes that the log hid in reply, from the request that
// arrived now: Direct password replies and refusals (their three password
// bytes are the request's and the checksum follows from the rest), and the
// gateway box's password answer. False, with why, when it cannot be exact.
bool rebuildHiddenReply(ReplayLink link, const LoggedBytes& reply, const Bytes& request, bool badChecksum,
                        Bytes& out, std::string& why);

}  // namespace vandsim

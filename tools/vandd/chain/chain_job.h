// SPDX-License-Identifier: MIT
// What travels on a chain's broker: the topics and the versioned JSON of a
// job and of a store's reports.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "job_json.h"
#include "service.h"

namespace vandd::chain {

constexpr int kVersion = 1;

struct Topics {
    std::string all;        // vandd/v1/CHAIN/jobs/all
    std::string mine;       // vandd/v1/CHAIN/stores/STORE/jobs
    std::string status;     // vandd/v1/CHAIN/stores/STORE/status: what could not be read as a job
    std::string scales;     // vandd/v1/CHAIN/stores/STORE/scales, retained
    std::string online;     // vandd/v1/CHAIN/stores/STORE/online, retained; the last will's
    std::string jobStatus(const std::string& id) const;   // vandd/v1/CHAIN/stores/STORE/jobs/ID/status
    std::string prefix;     // vandd/v1/CHAIN/stores/STORE/
};
Topics topicsFor(const std::string& chain, const std::string& store);

// A job as published: {"v":1,"id":"...",...the members of the HTTP API's job}.
struct ChainJob {
    std::string id;       // the publisher's; empty when it could not be read
    JobParse parse;       // ok, or the reason for refusing it
};
ChainJob parseChainJob(const std::string& payload, size_t maxBytes);

// Whether id can be a publisher's job id: 1-128 letters, digits, - _ . :
// (it stands in a topic name).
bool validJobId(const std::string& id);

// A job's report: its state and every target scale's.
nlohmann::json jobReport(const std::string& store, const std::string& id, const JobView& job);
// A job refused: id may be empty.
nlohmann::json refusal(const std::string& store, const std::string& id, const std::string& code,
                       const std::string& message);
// The store's link: "online" since a time, or "offline" with the reason
// ("stopped" at a clean stop; "lost", the last will, when the link died).
nlohmann::json onlineReport(const std::string& store, bool online, const std::string& reason, const std::string& since);
nlohmann::json scalesReport(const std::string& store, const std::vector<ScaleView>& scales);

}  // namespace vandd::chain

// SPDX-License-Identifier: MIT
// Many sets of Direct scales on UDP in one process, each on its port and
// with its own engine: its own files, its own request count for the faults.
// A fleet of scales on one machine, and for a test in its own process:
//
//     vandsim::FleetConfig config;
//     config.count = 4;
//     config.scales = {5};
//     config.instanceFaults.push_back({1, rule});   // the second instance only
//     vandsim::Fleet fleet(config);
//     std::vector<uint16_t> ports = fleet.start("127.0.0.1");
//     ... talk to ports[k] ...; fleet.engine(k).record(5, 1, 10);
//
// Instances are numbered from 0 here; the command line counts them from 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/faults.h"
#include "vandsim/server.h"

namespace vandsim {

// A line of seed text for one file, as in a data folder's <file>.txt.
struct SeedLine {
    unsigned file = 0;
    std::string text;
};

struct FleetConfig {
    unsigned count = 1;                        // 1 to Fleet::kMaxCount
    std::vector<unsigned> scales{1};           // the scales of every instance
    std::string dataDir;                       // seeds every instance; empty: none
    std::vector<SeedLine> seedLines;           // stored in every instance, after dataDir
    std::vector<FaultRule> faults;             // every instance
    std::vector<std::pair<unsigned, FaultRule>> instanceFaults;  // instance (from 0), rule
    uint32_t replyDelayMs = 0;                 // every reply, 0 to Fleet::kMaxReplyDelayMs
    uint32_t faultSeed = 1;                    // instance k draws from faultSeed + k
};

class Fleet {
public:
    static constexpr unsigned kMaxCount = 256;
    static constexpr uint32_t kMaxReplyDelayMs = 60000;

    // Builds and seeds the engines. Throws std::invalid_argument for a count,
    // an instance number or a delay out of range, std::runtime_error for seed
    // data that cannot be read (the message names file and line).
    explicit Fleet(const FleetConfig& config);
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    unsigned size() const { return static_cast<unsigned>(engines_.size()); }
    Engine& engine(unsigned k) { return *engines_.at(k); }
    // Records stored in each instance by the seeding.
    unsigned seeded() const { return seeded_; }

    // Opens a frame log per instance: path itself for a fleet of one,
    // path.1, path.2, ... otherwise (numbered from 1, as on the command line).
    bool openFrameLogs(const std::string& path, bool showSecrets, std::string& error);
    // Passed on to every server; set them before start().
    void setEcho(std::FILE* out) { echo_ = out; }
    void setOnFailure(std::function<void(const std::string&)> callback) { onFailure_ = std::move(callback); }

    // Serves every instance on address, each on its own thread, and returns
    // the ports in instance order. firstPort 0 gives each a free port;
    // otherwise instance k takes firstPort + k. Throws std::invalid_argument
    // when the ports run past 65535, std::runtime_error when one cannot be
    // bound (those already started are stopped again). Once, or again after stop().
    std::vector<uint16_t> start(const std::string& address, uint16_t firstPort = 0);
    const std::vector<uint16_t>& ports() const { return ports_; }

    // Ends every server; replies still waiting for their delay are dropped.
    void stop();

private:
    std::vector<std::unique_ptr<Engine>> engines_;
    std::vector<std::unique_ptr<SimServer>> servers_;
    std::vector<uint16_t> ports_;
    unsigned seeded_ = 0;
    std::FILE* echo_ = nullptr;
    std::function<void(const std::string&)> onFailure_;
};

}  // namespace vandsim

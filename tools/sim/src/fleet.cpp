// SPDX-License-Identifier: MIT
#include "vandsim/fleet.h"

#include <stdexcept>

#include "vandsim/seed.h"

namespace vandsim {

// Runs a group of simulated scales side by side, each with an engine and a UDP server of its own.
// Construction checks the configuration, then gives every engine its faults and seed records;
// starting puts one server on each engine, and stopping removes the servers but keeps the engines.
// The servers only refer to the engines, so they must go first.
Fleet::Fleet(const FleetConfig& config) {
    if (config.count < 1 || config.count > kMaxCount)
        throw std::invalid_argument("a fleet has 1 to " + std::to_string(kMaxCount) + " instances, not " +
                                    std::to_string(config.count));
    if (config.replyDelayMs > kMaxReplyDelayMs)
        throw std::invalid_argument("a reply delay of 0 to " + std::to_string(kMaxReplyDelayMs) + " ms, not " +
                                    std::to_string(config.replyDelayMs));
    for (const auto& placed : config.instanceFaults)
        if (placed.first >= config.count)
            throw std::invalid_argument("a fault for instance " + std::to_string(placed.first) + " of a fleet of " +
                                        std::to_string(config.count));

    // A delay fault with no trigger is what the reply delay is: the engine
    // keeps it with the reply, and each server waits for it in its own poll,
    // so the instances never wait on one another.
    FaultRule delay;
    delay.kind = FaultKind::Delay;
    delay.value = config.replyDelayMs;
    delay.trigger = FaultRule::Trigger::Every;

    for (unsigned k = 0; k < config.count; ++k) {
        auto engine = std::make_unique<Engine>(config.scales);
        // Instances of one seed would drop the very same requests; one seed
        // each keeps a run repeatable and the fleet's faults apart.
        engine->seedFaults(config.faultSeed + k);
        for (const FaultRule& rule : config.faults) engine->addFault(rule);
        for (const auto& placed : config.instanceFaults)
            if (placed.first == k) engine->addFault(placed.second);
        // Engine::answer takes the longest delay, so a delay fault of 500 ms on top of a reply
        // delay of 200 waits 500, not 700.
        if (config.replyDelayMs != 0) engine->addFault(delay);

        std::string error;
        unsigned loaded = 0;
        if (!config.dataDir.empty() && !loadSeedDirectory(*engine, config.dataDir, error, &loaded))
            throw std::runtime_error(error);
        // These lines follow the folder, so a line for the same record has the last word.
        for (const SeedLine& line : config.seedLines) {
            if (!storeSeedLine(*engine, line.file, line.text, error))
                throw std::runtime_error("file " + std::to_string(line.file) + ": " + error);
            ++loaded;
        }
        // The count for one instance, not a sum: each pass loads the same data and overwrites it.
        seeded_ = loaded;
        engines_.push_back(std::move(engine));
    }
}

Fleet::~Fleet() { stop(); }

// With several instances the files are path.1, path.2 and so on, although instance faults count
// from 0. A failure returns at once and leaves the logs opened before it open.
bool Fleet::openFrameLogs(const std::string& path, bool showSecrets, std::string& error) {
    for (unsigned k = 0; k < size(); ++k) {
        engines_[k]->showSecretsInFile(showSecrets);
        const std::string file = size() == 1 ? path : path + "." + std::to_string(k + 1);
        if (!engines_[k]->openFrameLog(file, error)) return false;
    }
    return true;
}

std::vector<uint16_t> Fleet::start(const std::string& address, uint16_t firstPort) {
    if (!servers_.empty()) throw std::runtime_error("the fleet is already started");
    // Six instances from 65530 end exactly at 65535 and pass; a seventh is refused.
    if (firstPort != 0 && firstPort + size() - 1 > 65535u)
        throw std::invalid_argument("ports " + std::to_string(firstPort) + " on for " + std::to_string(size()) +
                                    " instances run past 65535");
    try {
        for (unsigned k = 0; k < size(); ++k) {
            servers_.push_back(std::make_unique<SimServer>(*engines_[k]));
            SimServer& server = *servers_.back();
            // Set before startUdp, which launches the thread that uses them. All instances share
            // the callback, so it may run on several threads at once.
            if (onFailure_) server.setOnFailure(onFailure_);
            server.setEcho(echo_);
            const uint16_t port = firstPort == 0 ? 0 : static_cast<uint16_t>(firstPort + k);
            ports_.push_back(server.startUdp(address, port));
        }
    } catch (...) {
        // If one instance cannot start, those already running are ended too, and start() may be
        // tried again.
        stop();
        throw;
    }
    return ports_;
}

void Fleet::stop() {
    // Destroying the servers ends them. Records, logs and request counts live in the engines and
    // carry over to a later start().
    servers_.clear();
    ports_.clear();
}

}  // namespace vandsim

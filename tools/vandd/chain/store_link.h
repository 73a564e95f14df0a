// SPDX-License-Identifier: MIT
// A store's vandd on its chain's broker: takes the jobs published for the
// store or the whole chain, stores each once for its publisher's id before
// the broker is acknowledged, and reports each job's progress per scale and
// the scales' state under the store's topics.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "chain_job.h"
#include "mqtt_client.h"

namespace vandd {
class Daemon;
}

namespace vandd::chain {

class StoreLink {
public:
    // Reads the broker password file; throws std::runtime_error.
    explicit StoreLink(Daemon& daemon);
    ~StoreLink();
    void start();
    void stop();
    bool subscribed() const { return client_->subscribed(); }
    const Topics& topics() const { return topics_; }

private:
    void received(const std::string& topic, const std::string& payload);
    void report(int64_t job);
    void publishScales();
    void connected();
    void reportOpenJobs();
    void publish(const std::string& topic, const nlohmann::json& body, bool retain);

    Daemon& daemon_;
    std::string store_;
    Topics topics_;
    // A report reads the state and publishes it in one step, so that a
    // later report never goes out before an earlier one.
    std::mutex reportLock_;
    std::unique_ptr<MqttClient> client_;
    bool started_ = false;
};

// The broker password from the file's first line; "" when none is named.
std::string ReadBrokerPassword(const std::string& path);

}  // namespace vandd::chain

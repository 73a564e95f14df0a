// SPDX-License-Identifier: MIT
// The head office of the chain "north" on a test's broker: publishes jobs
// and keeps every store's last word per topic; watch sees each message as
// it comes.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "mqtt_client.h"
#include "service_fixture.h"

namespace vandd_test {

using nlohmann::json;

class HeadOffice {
public:
    explicit HeadOffice(uint16_t port, const std::string& user = "", const std::string& password = "",
                        std::vector<std::string> subscriptions = {"vandd/v1/north/#"},
                        std::function<void(const std::string&, const std::string&)> watch = {}) {
        static std::atomic<int> made{0};
        vandd::chain::MqttOptions o;
        o.host = "127.0.0.1";
        o.port = port;
        o.clientId = "head-office-" + std::to_string(++made) + user;
        o.cleanSession = true;
        o.username = user;
        o.password = password;
        o.subscriptions = std::move(subscriptions);
        client_ = std::make_unique<vandd::chain::MqttClient>(
            o, [this, watch](const std::string& t, const std::string& p) {
                if (watch) watch(t, p);
                std::lock_guard<std::mutex> hold(lock_);
                last_[t] = p;
                ++count_[t];
            });
        client_->start();
        EXPECT_TRUE(WaitFor([&] { return client_->subscribed(); }));
    }
    // Returns once it is sent; the broker may still drop it.
    void send(const std::string& topic, const std::string& payload, bool retain = false) {
        ASSERT_TRUE(client_->publish(topic, payload, 1, retain));
    }
    // Deletes the broker's retained message on the topic.
    void clear(const std::string& topic) { ASSERT_TRUE(client_->publish(topic, "", 1, true)); }
    // Returns once the broker has it: the head office hears its own job.
    void publish(const std::string& topic, const std::string& payload, bool retain = false) {
        const int before = count(topic);
        ASSERT_TRUE(client_->publish(topic, payload, 1, retain));
        ASSERT_TRUE(WaitFor([&] { return count(topic) > before; })) << topic;
    }
    json last(const std::string& topic) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = last_.find(topic);
        return it == last_.end() ? json() : json::parse(it->second, nullptr, false);
    }
    int count(const std::string& topic) {
        std::lock_guard<std::mutex> hold(lock_);
        return count_[topic];
    }
    bool reported(const std::string& store, const std::string& id, const std::string& state) {
        const json j = last("vandd/v1/north/stores/" + store + "/jobs/" + id + "/status");
        return j.is_object() && j.value("state", "") == state;
    }
    // The store's retained link state: "online", "offline" or "" when none.
    std::string online(const std::string& store) {
        const json j = last("vandd/v1/north/stores/" + store + "/online");
        return j.is_object() ? j.value("state", "") + (j.contains("reason") ? "/" + j.value("reason", "") : "") : "";
    }

private:
    std::mutex lock_;
    std::map<std::string, std::string> last_;
    std::map<std::string, int> count_;
    std::unique_ptr<vandd::chain::MqttClient> client_;
};

}  // namespace vandd_test

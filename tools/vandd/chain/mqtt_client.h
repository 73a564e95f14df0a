// SPDX-License-Identifier: MIT
// An MQTT client on libmosquitto with its own network thread: it connects
// in the background, reconnects with a growing wait when the link drops or
// fails (TLS and protocol errors too, which libmosquitto's own loop gives
// up on), subscribes again on every connect and hands each message to a
// callback on that thread. Publishing is safe from any thread; a message
// published while the link is down goes out on reconnect.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace vandd::chain {

struct MqttOptions {
    std::string host;
    int port = 1883;
    std::string clientId;
    bool cleanSession = false;   // false: the broker keeps the session and QoS 1 messages while away
    std::string username, password;
    std::string caFile, certFile, keyFile;   // TLS when caFile is set
    int keepaliveS = 30;
    int retryMinS = 1, retryMaxS = 60;       // the wait before a reconnect, doubled up to the most
    std::vector<std::string> subscriptions;  // QoS 1 each
    // Published, retained, by the broker when the link dies without a goodbye.
    std::string willTopic, willPayload;
};

class MqttClient {
public:
    // topic, payload. Runs on the network thread; the broker's QoS 1
    // acknowledgement goes out once it has returned.
    using OnMessage = std::function<void(const std::string&, const std::string&)>;
    using OnConnect = std::function<void()>;

    // Throws std::runtime_error when the options cannot be applied.
    MqttClient(MqttOptions options, OnMessage onMessage, OnConnect onConnect = {});
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts the network thread, which connects.
    void start();
    // Waits, while the link is up and for at most 2 s, until what was
    // published is acknowledged, then disconnects and ends the thread; what
    // is not sent by then is dropped.
    void stop();
    // false when libmosquitto refuses it (not when the link is down).
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    // Whether the subscriptions of the current connection were granted.
    bool subscribed() const { return subscribed_.load(); }

private:
    static void Connected(mosquitto* m, void* self, int rc);
    static void Disconnected(mosquitto* m, void* self, int rc);
    static void Subscribed(mosquitto* m, void* self, int mid, int count, const int* granted);
    static void Message(mosquitto* m, void* self, const mosquitto_message* message);
    static void Published(mosquitto* m, void* self, int mid);
    static void LibraryLog(mosquitto* m, void* self, int level, const char* text);
    void run(int rc);
    // false when stop() came during the wait.
    bool pause(int seconds);

    MqttOptions options_;
    OnMessage onMessage_;
    OnConnect onConnect_;
    mosquitto* m_ = nullptr;
    bool running_ = false;
    std::thread thread_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    uint64_t published_ = 0, acknowledged_ = 0;   // QoS 1 and 0 alike
    std::mutex logLock_;
    std::string lastLibraryLog_;   // said once however often a retry repeats it
    std::atomic<bool> subscribed_{false};
    std::atomic<bool> up_{false};   // connected and accepted
    std::atomic<int> connects_{0};  // since the network thread last failed
    int retryWaitS_ = 1;            // the network thread's
    std::atomic<int> pendingSubscription_{-1};
};

}  // namespace vandd::chain

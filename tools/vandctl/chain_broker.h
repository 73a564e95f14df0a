// SPDX-License-Identifier: MIT
// The head office's session with a chain's broker: one connection that a
// command opens, uses and ends, each step awaited and its outcome told.
// The stores' client (tools/vandd/chain) stays connected and tries again
// for ever, which a command that must say "done" or "failed" cannot do.
// Runs on the caller's thread: each wait is libmosquitto's select on the
// socket, bounded by the time given.
#pragma once

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

struct BrokerOptions {
    std::string host;
    int port = 0;                           // 0: 1883, or 8883 with TLS
    std::string username, password;
    std::string caFile, certFile, keyFile;  // TLS when caFile is set
    int timeoutS = 10;                      // each answer of the broker
};

// Why a step failed, and the exit status it means (exit_status.h).
class BrokerError : public std::runtime_error {
public:
    BrokerError(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

// HOST, HOST:PORT or [IPv6]:PORT; false when it is none of them.
bool ParseBrokerAddress(const std::string& text, std::string* host, int* port);

class BrokerSession {
public:
    using Clock = std::chrono::steady_clock;
    struct Message {
        std::string topic, payload;
    };

    // Connects and waits for the broker to accept; throws BrokerError.
    explicit BrokerSession(const BrokerOptions& options);
    ~BrokerSession();
    BrokerSession(const BrokerSession&) = delete;
    BrokerSession& operator=(const BrokerSession&) = delete;

    // QoS 1; returns once the broker has acknowledged it. Throws BrokerError.
    void publish(const std::string& topic, const std::string& payload);
    // QoS 1 each; returns once the broker has granted every one. Throws BrokerError.
    void subscribe(const std::vector<std::string>& topics);
    // The next message received, waiting until the time given; false when
    // none came by then. Throws BrokerError when the link drops.
    bool next(Message* out, Clock::time_point until);

private:
    static void Connected(mosquitto*, void* self, int rc, int flags, const mqtt5__property* props);
    static void Disconnected(mosquitto*, void* self, int rc, const mqtt5__property* props);
    static void Published(mosquitto*, void* self, int mid, int reason, const mqtt5__property* props);
    static void Subscribed(mosquitto*, void* self, int mid, int count, const int* granted, const mqtt5__property* props);
    static void Received(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property* props);

    // Runs the network until done() or the time-out; throws BrokerError.
    template <class Done>
    void await(Done done, const std::string& what);
    void step(Clock::time_point until);

    BrokerOptions options_;
    std::string where_;   // host:port, for the messages
    mosquitto* m_ = nullptr;
    bool connected_ = false, lost_ = false;
    int connack_ = -1;
    int awaitedMid_ = -1, reason_ = -1;
    std::vector<int> granted_;
    std::deque<Message> inbox_;
};

// SPDX-License-Identifier: MIT
#include "mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "log.h"

namespace vandd::chain {
namespace {

// Runs a mosquitto handle on a thread of its own. start() launches run(), which calls
// mosquitto_loop until it fails, waits in pause(), then reconnects; the static callbacks fire
// inside that loop and get the object back through their self pointer. Publishers, the callbacks
// and stop() share the counters and flags behind waitLock_, and wake_ tells waiters that they
// changed. stop() lets acknowledgements come in, ends the loop and joins the thread, and must do
// so before the handle is destroyed.
void Check(int rc, const std::string& what) {
    if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error(what + ": " + mosquitto_strerror(rc));
}

// The library takes null as "not given"; an empty string would pass for a real file name or
// password.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

MqttClient::MqttClient(MqttOptions options, OnMessage onMessage, OnConnect onConnect)
    : options_(std::move(options)), onMessage_(std::move(onMessage)), onConnect_(std::move(onConnect)) {
    static std::once_flag once;
    // The library must be initialised before its first use, and once for the process however many
    // clients are made.
    std::call_once(once, [] { mosquitto_lib_init(); });
    // The handle keeps this for the callbacks, so the object must stay at its address for as long
    // as the handle lives.
    m_ = mosquitto_new(options_.clientId.c_str(), options_.cleanSession, this);
    if (m_ == nullptr) throw std::runtime_error("the MQTT client cannot be made");
    try {
        if (!options_.username.empty())
            Check(mosquitto_username_pw_set(m_, options_.username.c_str(), OrNull(options_.password)), "username");
        if (!options_.caFile.empty())
            Check(mosquitto_tls_set(m_, options_.caFile.c_str(), nullptr, OrNull(options_.certFile),
                                    OrNull(options_.keyFile), nullptr),
                  "TLS");
        // The will travels in the connect packet, so it has to be set before start().
        if (!options_.willTopic.empty())
            Check(mosquitto_will_set(m_, options_.willTopic.c_str(), static_cast<int>(options_.willPayload.size()),
                                     options_.willPayload.data(), 1, true),
                  "last will");
        // The network thread is ours: the library queues what other threads
        // send and leaves the writing to it.
        Check(mosquitto_threaded_set(m_, true), "threads");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is freed here.
        mosquitto_destroy(m_);
        throw;
    }
    mosquitto_connect_callback_set(m_, Connected);
    mosquitto_disconnect_callback_set(m_, Disconnected);
    mosquitto_subscribe_callback_set(m_, Subscribed);
    mosquitto_message_callback_set(m_, Message);
    mosquitto_log_callback_set(m_, LibraryLog);
    mosquitto_publish_callback_set(m_, Published);
}

// The thread uses m_ until it is joined, hence stop() first.
MqttClient::~MqttClient() {
    stop();
    mosquitto_destroy(m_);
}

void MqttClient::start() {
    if (running_) return;
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        // Left set by an earlier stop(), it would end the new thread at once.
        stopping_ = false;
    }
    // A first connect that fails is said and tried again by the thread, as a dropped link is.
    const int rc = mosquitto_connect_async(m_, options_.host.c_str(), options_.port, options_.keepaliveS);
    thread_ = std::thread([this, rc] { run(rc); });
    running_ = true;
}

// Not to be called from a message or connect callback: those run on the thread that is joined
// here. running_ has no lock, so start() and stop() must not overlap.
void MqttClient::stop() {
    if (!running_) return;
    running_ = false;
    {
        // What was published is acknowledged before the goodbye: a broker
        // may take a link that leaves before its acknowledgement for a link
        // that died, and send the last will.
        std::unique_lock<std::mutex> hold(waitLock_);
        // With 5 published and 3 acknowledged this waits for two more, or for the link to drop.
        // The lock is released while waiting, so Published() can count.
        wake_.wait_for(hold, std::chrono::seconds(2), [&] { return acknowledged_ >= published_ || !up_; });
        stopping_ = true;
    }
    wake_.notify_all();
    // Queued behind what was published before; wakes the thread's wait on the socket.
    mosquitto_disconnect(m_);
    thread_.join();
    subscribed_ = false;
}

// wait_for returns the condition's last value, so a wake meant for stop()'s own wait does not cut
// the pause short.
bool MqttClient::pause(int seconds) {
    std::unique_lock<std::mutex> hold(waitLock_);
    return !wake_.wait_for(hold, std::chrono::seconds(seconds), [&] { return stopping_; });
}

// One thread reads, hands each message over and writes, in that order: the
// broker's acknowledgement of a message goes out after its callback.
void MqttClient::run(int rc) {
    const auto stopping = [&] {
        std::lock_guard<std::mutex> hold(waitLock_);
        return stopping_;
    };
    std::string lastFailure;
    // At least 1, since doubling a wait of 0 would leave it at 0 and the retries would spin.
    retryWaitS_ = std::max(1, options_.retryMinS);
    for (;;) {
        while (rc == MOSQ_ERR_SUCCESS && !stopping()) rc = mosquitto_loop(m_, -1, 1);
        if (stopping()) break;
        // A connection made since the last failure makes the next failure news again, even with
        // the same text.
        if (connects_.exchange(0) > 0) lastFailure.clear();
        std::string failure = mosquitto_strerror(rc);
        if (!failure.empty() && failure.back() == '.') failure.pop_back();
        if (failure != lastFailure)
            Log("chain: no link to the broker " + options_.host + ":" + std::to_string(options_.port) + ": " + failure +
                "; trying again");
        lastFailure = failure;
        if (!pause(retryWaitS_)) break;
        // With 1 and 60 the waits run 1, 2, 4, 8, 16, 32, 60, 60 seconds, until Connected() sets
        // the wait back.
        retryWaitS_ = std::min(retryWaitS_ * 2, std::max(1, options_.retryMaxS));
        // A failure here skips the loop above and goes straight to the next wait.
        rc = mosquitto_reconnect(m_);
    }
    // What stop() queued, its goodbye last, goes out before the thread ends.
    for (int i = 0; i < 10 && mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        // Counted before the library has the message: its acknowledgement can arrive on the
        // network thread before mosquitto_publish returns, and stop() must not see the counts
        // level too early.
        ++published_;
    }
    const int rc = mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                     retain);
    // Queued for the reconnect when the link is down.
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) return true;
    std::lock_guard<std::mutex> hold(waitLock_);
    --published_;
    return false;
}

void MqttClient::Published(mosquitto*, void* self, int) {
    auto* c = static_cast<MqttClient*>(self);
    {
        // Changed under the lock so that stop() cannot miss it between testing its condition and
        // falling asleep.
        std::lock_guard<std::mutex> hold(c->waitLock_);
        ++c->acknowledged_;
    }
    c->wake_.notify_all();
}

void MqttClient::Connected(mosquitto* m, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    // A refusal leaves up_, connects_ and the retry wait alone, so the waits keep growing.
    if (rc != 0) {
        Log("chain: the broker refused the connection: " + std::string(mosquitto_connack_string(rc)));
        return;
    }
    Log("chain: connected to " + c->options_.host + ":" + std::to_string(c->options_.port));
    c->up_ = true;
    ++c->connects_;
    c->retryWaitS_ = std::max(1, c->options_.retryMinS);
    {
        std::lock_guard<std::mutex> hold(c->logLock_);
        c->lastLibraryLog_.clear();
    }
    std::vector<char*> topics;
    for (std::string& t : c->options_.subscriptions) topics.push_back(t.data());
    if (!topics.empty()) {
        int mid = 0;
        const int r = mosquitto_subscribe_multiple(m, &mid, static_cast<int>(topics.size()), topics.data(), 1, 0,
                                                   nullptr);
        if (r != MOSQ_ERR_SUCCESS) Log("chain: subscribing failed: " + std::string(mosquitto_strerror(r)));
        else c->pendingSubscription_ = mid;
    }
    // Comes after the subscribe call, on each accepted connect and not just the first.
    if (c->onConnect_) c->onConnect_();
}

void MqttClient::Disconnected(mosquitto*, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    c->subscribed_ = false;
    bool was = false;
    {
        std::lock_guard<std::mutex> hold(c->waitLock_);
        was = c->up_.exchange(false);
    }
    c->wake_.notify_all();
    // rc is 0 after our own disconnect. A link that was never up is left to run() to report.
    if (rc != 0 && was) Log("chain: the link to the broker dropped: " + std::string(mosquitto_strerror(rc)));
}

// The library's own errors (a certificate the CA does not sign, ...), each
// once while it repeats.
void MqttClient::LibraryLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
    auto* c = static_cast<MqttClient*>(self);
    {
        // The library logs from whichever thread called into it, publishers included.
        std::lock_guard<std::mutex> hold(c->logLock_);
        if (c->lastLibraryLog_ == text) return;
        c->lastLibraryLog_ = text;
    }
    Log(std::string("chain: ") + text);
}

void MqttClient::Subscribed(mosquitto*, void* self, int mid, int count, const int* granted) {
    auto* c = static_cast<MqttClient*>(self);
    // An answer to a subscribe from an earlier connection does not count.
    if (mid != c->pendingSubscription_.load()) return;
    bool all = count == static_cast<int>(c->options_.subscriptions.size());
    for (int i = 0; i < count; ++i) all = all && granted[i] <= 2;   // 0x80: refused
    if (!all) Log("chain: the broker refused a subscription");
    // One refusal is enough for false: grants of 1 and 0x80 for two topics leave the client
    // unsubscribed.
    c->subscribed_ = all;
}

void MqttClient::Message(mosquitto*, void* self, const mosquitto_message* message) {
    auto* c = static_cast<MqttClient*>(self);
    // An exception must not unwind through the C library that called this.
    try {
        c->onMessage_(message->topic,
                      std::string(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen)));
    } catch (const std::exception& e) {
        Log(std::string("chain: a message was not handled: ") + e.what());
    } catch (...) {
        Log("chain: a message was not handled");
    }
}

}  // namespace vandd::chain

// SPDX-License-Identifier: MIT
#include "chain_broker.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "exit_status.h"

namespace {

// libmosquitto's words for a failure of its own; errno's for the system's.
std::string MosquittoWhy(int rc) {
    // MOSQ_ERR_ERRNO says only that a system call failed; the cause is in errno, so ask for the
    // words before another call can overwrite it.
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// The limit of five digits keeps std::stoi in ParseBrokerAddress from overflowing: 99999 still
// fits an int and is then refused by the range check. An empty string counts as no number, so
// "host:" is refused, not taken as the default port.
bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// "[::1]:8883" gives h "::1" and p "8883"; "broker" leaves p empty and *port 0, which
// BrokerSession turns into a default. Use the outputs only on true: "broker:70000" has already set
// both when the range check refuses it.
bool ParseBrokerAddress(const std::string& text, std::string* host, int* port) {
    std::string h = text, p;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        h = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            p = rest.substr(1);
            if (!AllDigits(p)) return false;
        }
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos) return false;   // an IPv6 address goes in [ ]
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (!AllDigits(p)) return false;
    }
    if (h.empty()) return false;
    *host = h;
    *port = 0;
    if (!p.empty()) {
        *port = std::stoi(p);
        // A port written as 0 is refused too, since 0 in BrokerOptions means that none was given.
        if (*port < 1 || *port > 65535) return false;
    }
    return true;
}

// Everything that can fail on the way in ends in a BrokerError: options first, then the TCP
// connection, then the broker's CONNACK. The object's address goes to libmosquitto as the
// callbacks' self, so the session must stay where it was built.
BrokerSession::BrokerSession(const BrokerOptions& options) : options_(options) {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
    if (options_.port == 0) options_.port = options_.caFile.empty() ? 1883 : 8883;
    where_ = options_.host + ":" + std::to_string(options_.port);
    // No client id: the broker's own pick, and a clean session, as a
    // command leaves nothing behind on the broker.
    m_ = mosquitto_new(nullptr, true, this);
    if (m_ == nullptr) throw BrokerError(kExitFailed, "the MQTT client cannot be made");
    // Version 5, for the broker's reason when it refuses a job (its ACL).
    mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Set before connecting, so that no answer can arrive without its callback. They run inside
    // mosquitto_loop, which step() calls on this same thread, so the fields they write need no
    // lock.
    mosquitto_connect_v5_callback_set(m_, Connected);
    mosquitto_disconnect_v5_callback_set(m_, Disconnected);
    mosquitto_publish_v5_callback_set(m_, Published);
    mosquitto_subscribe_v5_callback_set(m_, Subscribed);
    mosquitto_message_v5_callback_set(m_, Received);
    try {
        if (!options_.username.empty()) {
            const int rc = mosquitto_username_pw_set(
                m_, options_.username.c_str(), options_.password.empty() ? nullptr : options_.password.c_str());
            if (rc != MOSQ_ERR_SUCCESS) throw BrokerError(kExitUsage, "the user name: " + MosquittoWhy(rc));
        }
        if (!options_.caFile.empty()) {
            auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
            const int rc = mosquitto_tls_set(m_, options_.caFile.c_str(), nullptr, orNull(options_.certFile),
                                             orNull(options_.keyFile), nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                throw BrokerError(kExitUsage, "the TLS files cannot be used (" + options_.caFile +
                                                  (options_.certFile.empty() ? "" : ", " + options_.certFile) +
                                                  "): " + MosquittoWhy(rc));
        }
        const int rc = mosquitto_connect(m_, options_.host.c_str(), options_.port, 30);
        if (rc != MOSQ_ERR_SUCCESS)
            throw BrokerError(kExitNoLink, "cannot connect to the broker at " + where_ + ": " + MosquittoWhy(rc));
        // mosquitto_connect only opens the link and sends the request. The broker's verdict comes
        // later through Connected, which moves connack_ from -1 to 0 (accepted) or to a reason
        // code.
        await([this] { return connack_ >= 0; }, "to let the client in");
        if (connack_ != 0)
            throw BrokerError(kExitRefused,
                              "the broker at " + where_ + " refused the connection: " + mosquitto_reason_string(connack_));
        connected_ = true;
    } catch (...) {
        // A constructor that throws gets no destructor call, so the client has to be freed here.
        mosquitto_destroy(m_);
        throw;
    }
}

BrokerSession::~BrokerSession() {
    // The polite goodbye is sent only on a session that was accepted and still has its link; the
    // client is freed either way.
    if (connected_ && !lost_) mosquitto_disconnect(m_);
    mosquitto_destroy(m_);
}

// Sends one message, not retained, and runs the network until its PUBACK is in. One message is
// under way at a time, so awaitedMid_ and reason_ are enough to match the answer.
void BrokerSession::publish(const std::string& topic, const std::string& payload) {
    int mid = 0;
    const int rc = mosquitto_publish_v5(m_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                        false, nullptr);
    // A size failure is told apart because connecting again would not cure it: the payload is
    // beyond what MQTT or the broker's announced packet limit takes.
    if (rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_OVERSIZE_PACKET)
        throw BrokerError(kExitFailed, "the job is too large for the broker: " + MosquittoWhy(rc));
    if (rc != MOSQ_ERR_SUCCESS) throw BrokerError(kExitNoLink, "publishing on " + topic + ": " + MosquittoWhy(rc));
    // Setting these after the send is early enough: the acknowledgement is read only in step(),
    // which await calls next.
    awaitedMid_ = mid;
    reason_ = -1;
    await([this] { return reason_ >= 0; }, "to acknowledge the job on " + topic);
    // Below 0x80 is success, "no matching subscribers" among them: the
    // stores' sessions hold it all the same.
    if (reason_ >= 0x80)
        throw BrokerError(kExitRefused, "the broker refused the job on " + topic + ": " + mosquitto_reason_string(reason_));
}

void BrokerSession::subscribe(const std::vector<std::string>& topics) {
    // libmosquitto wants pointers to non-const characters, hence the copies. They must not change
    // in number or content while names points into them.
    std::vector<char*> names;
    std::vector<std::string> copies(topics);
    for (std::string& t : copies) names.push_back(t.data());
    int mid = 0;
    // QoS 0: a broker holds back QoS 1 messages beyond its queue limit
    // (mosquitto: 1000 a client) and drops them, so that of a large chain's
    // retained reports some would never come, and their stores never be
    // known. QoS 0 to a connected client is not queued that way; a report
    // lost with the link is told as the link lost.
    const int rc = mosquitto_subscribe_multiple(m_, &mid, static_cast<int>(names.size()), names.data(), 0, 0, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) throw BrokerError(kExitNoLink, "subscribing: " + MosquittoWhy(rc));
    awaitedMid_ = mid;
    granted_.clear();
    reason_ = -1;
    await([this] { return reason_ >= 0; }, "to grant the subscriptions");
    // The broker answers with one code for each topic, in the order asked: 0 to 2 is the QoS
    // granted, 0x80 and up a refusal. With {0, 0x87} the second topic is the one named in the
    // error. A topic without a code counts as refused.
    for (size_t i = 0; i < topics.size(); ++i) {
        const int g = i < granted_.size() ? granted_[i] : 0x80;
        if (g >= 0x80)
            throw BrokerError(kExitRefused, "the broker refused to pass on " + topics[i] + ": " + mosquitto_reason_string(g));
    }
}

// The inbox comes before the link and the clock: messages received before a drop, or while await
// was running, are still handed out, even when until has passed.
bool BrokerSession::next(Message* out, Clock::time_point until) {
    for (;;) {
        if (!inbox_.empty()) {
            *out = std::move(inbox_.front());
            inbox_.pop_front();
            return true;
        }
        if (lost_) throw BrokerError(kExitNoLink, "the link to the broker at " + where_ + " dropped");
        if (Clock::now() >= until) return false;
        step(until);
    }
}

// done() is tested first in each round, so an answer that arrives together with the loss of the
// link still counts. That matters for a refused login, where the broker may close right after its
// reason.
template <class Done>
void BrokerSession::await(Done done, const std::string& what) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(options_.timeoutS);
    while (!done()) {
        // A link closed before any CONNACK often means that one side speaks TLS and the other does
        // not, or that the certificate was not accepted, hence the hint.
        if (lost_ && connack_ < 0)
            throw BrokerError(kExitNoLink, "the broker at " + where_ + " closed the link before letting the client in" +
                                               (options_.caFile.empty() ? std::string(" (does it want TLS?)")
                                                                        : " (TLS: is " + options_.caFile +
                                                                              " the CA of its certificate?)"));
        if (lost_) throw BrokerError(kExitNoLink, "the link to the broker at " + where_ + " dropped");
        if (Clock::now() >= until)
            throw BrokerError(kExitNoReply, "the broker at " + where_ + " did not answer in " +
                                                std::to_string(options_.timeoutS) + " s " + what);
        step(until);
    }
}

void BrokerSession::step(Clock::time_point until) {
    // Never negative: mosquitto_loop takes a negative time-out as its default of one second, which
    // would overrun until. One call may return early, so callers loop and check their own
    // condition.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // Waits in select for the socket, at most until then.
    const int rc = mosquitto_loop(m_, static_cast<int>(left < 0 ? 0 : left), 1);
    if (rc != MOSQ_ERR_SUCCESS) lost_ = true;
}

void BrokerSession::Connected(mosquitto*, void* self, int rc, int, const mqtt5__property*) {
    static_cast<BrokerSession*>(self)->connack_ = rc;
}

void BrokerSession::Disconnected(mosquitto*, void* self, int, const mqtt5__property*) {
    static_cast<BrokerSession*>(self)->lost_ = true;
}

void BrokerSession::Published(mosquitto*, void* self, int mid, int reason, const mqtt5__property*) {
    auto* s = static_cast<BrokerSession*>(self);
    // An acknowledgement of another message must not end the wait for this one.
    if (mid == s->awaitedMid_) s->reason_ = reason;
}

void BrokerSession::Subscribed(mosquitto*, void* self, int mid, int count, const int* granted, const mqtt5__property*) {
    auto* s = static_cast<BrokerSession*>(self);
    if (mid != s->awaitedMid_) return;
    // Copied before reason_ is set, as the codes belong to the library and subscribe reads them
    // after the wait; reason_ 0 means only that the answer is in.
    s->granted_.assign(granted, granted + count);
    s->reason_ = 0;
}

void BrokerSession::Received(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property*) {
    // libmosquitto frees the message after the callback, so topic and payload are copied into the
    // inbox. The payload is taken by length and may hold any bytes.
    auto* s = static_cast<BrokerSession*>(self);
    s->inbox_.push_back({message->topic, std::string(static_cast<const char*>(message->payload),
                                                     static_cast<size_t>(message->payloadlen))});
}

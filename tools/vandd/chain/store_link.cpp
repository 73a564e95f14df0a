// SPDX-License-Identifier: MIT
#include "store_link.h"

#include <fstream>
#include <stdexcept>

#include "clock.h"
#include "daemon.h"
#include "log.h"

namespace vandd::chain {

// Ties the daemon to the chain's broker. Jobs come in through received(), are parsed and submitted
// to the daemon, and the outcome is published under the job's id. Reports go out again when a
// target ends, through the hook start() sets, and on each connect, so that the retained messages
// catch up after a break. The broker password comes from the first line of a file, less trailing
// spaces and carriage returns; an empty file gives an empty password.
std::string ReadBrokerPassword(const std::string& path) {
    if (path.empty()) return "";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": the broker password file cannot be read");
    std::string password;
    std::getline(in, password);
    while (!password.empty() && (password.back() == '\r' || password.back() == ' ')) password.pop_back();
    return password;
}

StoreLink::StoreLink(Daemon& daemon) : daemon_(daemon) {
    const ChainConfig& c = daemon.config().chain;
    store_ = c.store;
    topics_ = topicsFor(c.chain, c.store);
    MqttOptions o;
    o.host = c.host;
    o.port = c.port;
    o.clientId = c.clientId;
    // The broker files the session under the client id, so jobs sent while the store is away
    // arrive later only if that id stays the same.
    o.cleanSession = false;
    o.username = c.username;
    o.password = ReadBrokerPassword(c.passwordFile);
    o.caFile = c.caFile;
    o.certFile = c.certFile;
    o.keyFile = c.keyFile;
    o.keepaliveS = c.keepaliveS;
    o.retryMinS = daemon.config().retryMinS;
    o.retryMaxS = daemon.config().retryMaxS;
    o.subscriptions = {topics_.all, topics_.mine};
    o.willTopic = topics_.online;
    // Fixed now and sent by the broker later, so it carries no time.
    o.willPayload = onlineReport(store_, false, "lost", "").dump();
    client_ = std::make_unique<MqttClient>(
        o, [this](const std::string& topic, const std::string& payload) { received(topic, payload); },
        [this] { connected(); });
}

StoreLink::~StoreLink() { stop(); }

void StoreLink::start() {
    // Set before the client starts, so a job that arrives at once has its end reported too.
    daemon_.onTargetEnded([this](int64_t job) {
        report(job);
        publishScales();
    });
    client_->start();
    started_ = true;
}

void StoreLink::stop() {
    if (!started_) return;
    // Cleared first, so the destructor's call after an explicit stop() does nothing.
    started_ = false;
    daemon_.onTargetEnded(nullptr);
    // A goodbye: the broker keeps the last will for a link that dies.
    publish(topics_.online, onlineReport(store_, false, "stopped", Rfc3339(NowMs())), true);
    client_->stop();
}

void StoreLink::connected() {
    // Replaces the retained "lost" or "stopped" left from before.
    publish(topics_.online, onlineReport(store_, true, "", Rfc3339(NowMs())), true);
    publishScales();
    reportOpenJobs();
}

// A job resumed after a restart, or one whose report a dead process or link
// may not have sent: each store's last word on it again.
void StoreLink::reportOpenJobs() {
    constexpr int64_t kRecentMs = 24 * 3600 * 1000;
    const int64_t since = NowMs() - kRecentMs;
    for (const JobRow& j : daemon_.store().jobs())
        if (!j.publisherId.empty() && (!j.ended || *j.ended >= since)) report(j.id);
}

void StoreLink::publish(const std::string& topic, const nlohmann::json& body, bool retain) {
    if (!client_->publish(topic, body.dump(), 1, retain)) Log("chain: cannot publish on " + topic);
}

void StoreLink::publishScales() {
    // The mutex is not recursive: publishScales() and report() must not call each other while
    // holding it.
    std::lock_guard<std::mutex> hold(reportLock_);
    publish(topics_.scales, scalesReport(store_, daemon_.scales()), true);
}

void StoreLink::report(int64_t id) {
    std::lock_guard<std::mutex> hold(reportLock_);
    const std::optional<JobView> job = daemon_.job(id);
    if (!job) return;
    const std::optional<JobRow> row = daemon_.store().job(id, false);
    if (!row || row->publisherId.empty()) return;   // not the chain's
    // Retained: whoever asks later finds the store's last word on the job.
    publish(topics_.jobStatus(row->publisherId), jobReport(store_, row->publisherId, *job), true);
}

// On the network thread: the broker's acknowledgement follows the return,
// so the job is committed by then.
void StoreLink::received(const std::string& topic, const std::string& payload) {
    if (topic != topics_.all && topic != topics_.mine) return;
    const ChainJob in = parseChainJob(payload, daemon_.config().maxBody);
    if (!in.parse.ok) {
        Log("chain: job " + (in.id.empty() ? std::string("?") : in.id) + " refused: " + in.parse.message);
        // Without an id there is no job topic to answer on, so the store's common status topic
        // takes the refusal.
        publish(in.id.empty() ? topics_.status : topics_.jobStatus(in.id),
                refusal(store_, in.id, in.parse.code, in.parse.message), false);
        return;
    }
    bool known = false;
    // QoS 1 may deliver a job twice; known tells a repeat from a new one, and both are reported
    // below.
    const Outcome<int64_t> out = daemon_.submitWith(in.parse.request, nlohmann::json::object(), &known);
    if (!out) {
        Log("chain: job " + in.id + " refused: " + out.failure.message);
        publish(topics_.jobStatus(in.id), refusal(store_, in.id, out.failure.code, out.failure.message), true);
        return;
    }
    if (known) Log("chain: job " + in.id + " came again: it is job " + std::to_string(*out.value));
    report(*out.value);
}

}  // namespace vandd::chain

// SPDX-License-Identifier: MIT
// Until the daemon's Service is here: scales and jobs in memory, so that
// the API's own checks can be exercised. Holds a password as the daemon
// does, to show that none of it reaches a response.
#pragma once

#include <map>
#include <mutex>

#include "service.h"

// Answers the API's calls from memory: three scales built in the constructor and a map of jobs. A
// submitted job is stored as running with its targets queued, and stays so until cancel changes
// its state, since no thread works on it. submit, jobs, job and cancel share that map under one
// mutex. Record reads, totals and metrics are made up on the spot and do not depend on the jobs.
class InterimService : public vandd::Service {
public:
    explicit InterimService(std::string password) : password_(std::move(password)) {
        for (int i = 1; i <= 3; ++i) {
            vandd::ScaleView s;
            s.name = "deli-" + std::to_string(i);
            s.link = "udp://127.0.0.1:" + std::to_string(4000 + i);
            s.number = i;
            s.groups = {"deli"};
            // deli-3 is the offline one, which agrees with the two of three online that metrics()
            // reports.
            s.state = i == 3 ? "offline" : "online";
            s.since = "2026-12-24T06:00:00Z";
            scales_.push_back(s);
        }
    }
    std::vector<vandd::ScaleView> scales() override { return scales_; }
    std::optional<vandd::ScaleView> scale(const std::string& name) override {
        for (const auto& s : scales_)
            if (s.name == name) return s;
        return std::nullopt;
    }
    vandd::Outcome<nlohmann::json> readRecords(const std::string& name, const std::string& op, int first,
                                               int last) override {
        vandd::Outcome<nlohmann::json> out;
        if (op != "plr") {
            out.failure = {400, "bad_op", "no such record operation " + op};
            return out;
        }
        nlohmann::json rows = nlohmann::json::array();
        // Gives at most three rows however wide the range: first 5 and last 100 yield 5, 6 and 7.
        // A last below first yields an empty array, not a failure.
        for (int n = first; n <= last && n < first + 3; ++n) rows.push_back({{"plu", n}, {"name", name}});
        out.value = rows;
        return out;
    }
    vandd::Outcome<int64_t> submit(const vandd::JobRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        vandd::Outcome<int64_t> out;
        vandd::JobView job;
        // Jobs are not erased, so size plus one gives 1, 2, 3 without reuse. A refused request
        // returns before the insert and uses up no id.
        job.id = static_cast<int64_t>(jobs_.size()) + 1;
        job.kind = request.kind;
        job.state = "running";
        job.targets = request.targets;
        job.source = request.source;
        for (const auto& t : request.targets) {
            // scale() takes no lock, so it can be called while mutex_ is held here.
            if (!scale(t) && t != "deli") {
                out.failure = {404, "unknown_scale", "no scale or group " + t};
                return out;
            }
        }
        for (const auto& s : scales_) {
            vandd::TargetView target;
            target.scale = s.name;
            target.state = "queued";
            job.scales.push_back(target);
        }
        jobs_[job.id] = job;
        out.value = job.id;
        return out;
    }
    std::vector<vandd::JobView> jobs() override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<vandd::JobView> all;
        // The map is ordered by id, so the list runs from the oldest job to the newest.
        for (const auto& [id, job] : jobs_) all.push_back(job);
        return all;
    }
    std::optional<vandd::JobView> job(int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end()) return std::nullopt;
        return it->second;
    }
    vandd::Outcome<bool> cancel(int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        vandd::Outcome<bool> out;
        jobs_.at(id).state = "cancelled";
        out.value = true;
        return out;
    }
    vandd::Outcome<nlohmann::json> totals(const std::string&, const std::string&) override {
        vandd::Outcome<nlohmann::json> out;
        out.value = nlohmann::json::array({{{"scale", "deli-1"}, {"plu", 1}, {"amount", 1234}}});
        return out;
    }
    vandd::Metrics metrics() override {
        vandd::Metrics m;
        m.scalesOnline = 2;
        m.scalesTotal = 3;
        m.latencyBucketsMs = {1, 10};
        m.latencyCounts = {1, 2, 3};
        m.latencyCount = 3;
        return m;
    }

private:
    std::string password_;
    std::vector<vandd::ScaleView> scales_;
    // Guards jobs_; scales_ is filled in the constructor and not changed after, so it is read
    // without it.
    std::mutex mutex_;
    std::map<int64_t, vandd::JobView> jobs_;
};

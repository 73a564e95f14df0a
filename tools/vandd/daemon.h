// SPDX-License-Identifier: MIT
// The service: the configuration, the database, the workers, the hot folder
// and the daily verify, behind the front ends' interface.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "config.h"
#include "engine.h"
#include "service.h"
#include "store.h"

namespace vandd {

class HotFolder;

class Daemon : public Service {
public:
    // Makes the data folder and opens the database; throws std::runtime_error.
    Daemon(Config config, std::string password);
    ~Daemon() override;
    // Resumes the jobs the last run left, then runs the workers, the hot
    // folder and the schedule.
    void start();
    // Parks every target at its line in flight and ends the threads.
    void stop();
    const Config& config() const { return config_; }
    Store& store() { return *store_; }

    std::vector<ScaleView> scales() override;
    std::optional<ScaleView> scale(const std::string& name) override;
    Outcome<nlohmann::json> readRecords(const std::string& name, const std::string& op, int first, int last) override;
    Outcome<int64_t> submit(const JobRequest& request) override;
    std::vector<JobView> jobs() override;
    std::optional<JobView> job(int64_t id) override;
    Outcome<bool> cancel(int64_t id) override;
    Outcome<nlohmann::json> totals(const std::string& from, const std::string& to) override;
    Metrics metrics() override;
    Outcome<std::string> readPicture(const std::string& name, const std::string& which) override;
    Outcome<LineSurvey> surveyLine(const std::string& name, int addresses) override;

    // submit(), with the hot folder's bookkeeping (its work file) beside it.
    // *known: the request's publisher id was stored before; nothing new was
    // stored or scheduled and the earlier job's id is returned.
    Outcome<int64_t> submitWith(const JobRequest& request, const nlohmann::json& extra, bool* known = nullptr);
    // Called, on a worker's thread, each time one of a job's targets ends;
    // one call at a time. Returns once a call of the old listener has ended.
    void onTargetEnded(std::function<void(int64_t job)> listener);

private:
    void targetEnded(int64_t job);
    void endJob(int64_t job);
    JobView view(const JobRow& row);
    ScaleView scaleView(const ScaleConfig& s);
    bool resolve(const std::vector<std::string>& names, std::vector<std::string>& scales, Failure& why) const;
    void scheduleLoop();

    Config config_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<HotFolder> hotFolder_;
    std::mutex endLock_;
    std::mutex scheduleLock_;
    std::condition_variable scheduleWake_;
    bool stopping_ = false;
    std::thread schedule_;
    std::mutex listenLock_;
    std::function<void(int64_t)> listener_;
};

}  // namespace vandd

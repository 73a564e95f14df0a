// SPDX-License-Identifier: MIT
// DATA/incoming/: a price file that appears there complete becomes a job.
// A writer writes under a temporary name (one starting with '.' or ending
// in ".tmp", which is never taken) and renames the file in. A file that
// arrives otherwise is taken once two looks a rescan apart find its size
// and time unchanged. The file's first lines may carry a header:
//   # group: deli            the targets (scales or groups, comma-separated)
//   # kind: verify           verify instead of write
//   # start: 2026-12-26T06:00:00+01:00
//   # deadline: 2026-12-26T12:00:00+01:00
// A name ending in ".csv" is a CSV price list. Without a group the job goes
// to hot_folder.default_group (every scale when that is not set).
//
// A taken file waits in DATA/work/ while its job runs, then moves to
// DATA/done/ or DATA/failed/ with NAME.report.json and NAME.report.txt
// beside it. A file refused outright (a link, not a regular file, too
// large, not text, a bad header) goes to failed/ with its report saying why.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config.h"
#include "service.h"

namespace vandd {

class Daemon;

class HotFolder {
public:
    HotFolder(const Config& config, Daemon& daemon);
    ~HotFolder();
    void start();
    void stop();
    // A job of this folder ended: its file and the report go to done/ or failed/.
    void finish(const JobView& job, const nlohmann::json& params);

private:
    struct Look {
        long long size = -1, mtimeNs = -1;
    };
    void loop();
    void scan(bool trustEvents);
    void take(const std::string& name);
    void refuse(const std::string& name, int fd, const std::string& why);
    void resumeWork();

    const Config& config_;
    Daemon& daemon_;
    std::string incoming_, work_, done_, failed_;
    int dirFd_ = -1, inotify_ = -1, wakeFd_ = -1;
    std::map<std::string, Look> looks_;
    std::map<std::string, bool> events_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex finishLock_;
};

}  // namespace vandd

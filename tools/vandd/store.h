// SPDX-License-Identifier: MIT
// The service's state in SQLite (WAL) in the data folder. Writes go through
// one connection on one thread, which commits whatever changes are waiting
// in one transaction, so that many workers recording lines at once share a
// commit; a write returns once its change is committed. Reads use a second
// connection of their own; WAL lets them run beside a commit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db.h"

namespace vandd {

struct JobRow {
    int64_t id = 0;
    std::string kind, state = "queued";
    int64_t created = 0, start = 0, deadline = 0;
    std::optional<int64_t> ended;
    std::string source;
    std::vector<std::string> targets;
    nlohmann::json params = nlohmann::json::object();   // op, first, last, value, picture, label, corrects
    std::string text;
    std::vector<uint8_t> data;
    bool reported = false;
    std::string publisherId;   // a chain job: its head office's id; empty otherwise
};

struct TargetRow {
    int64_t jobId = 0;
    std::string scale, state = "queued";
    int code = 0;
    std::string message;
    int64_t linesSent = 0;
    std::optional<int64_t> firstFailedLine, nextTry;
    int attempts = 0;
    std::optional<std::vector<int64_t>> onlyLines;   // a correction: these lines of the job's text only
    nlohmann::json result;                           // verify: differences; read: records
};

struct ScaleRow {
    std::string name, state = "unknown";
    std::optional<int64_t> since, lastContact;
    int lastCode = 0;
};

struct TotalsRow {
    std::string scale;
    int64_t collected = 0, jobId = 0, record = 0;
    std::string line;
};

class Store {
public:
    // Opens (creates) DIR/vandd.db and migrates it; throws on failure.
    explicit Store(const std::string& path);
    ~Store();

    // Writes, each committed before it returns.
    // A job with a publisher id already stored is not stored again: its id
    // is returned and *known set.
    int64_t addJob(const JobRow& job, const std::vector<TargetRow>& targets, bool* known = nullptr);
    void setJobState(int64_t id, const std::string& state, std::optional<int64_t> ended);
    void setJobReported(int64_t id);
    void updateTarget(const TargetRow& t);
    // A line the scale acknowledged (counted once, however often it is sent;
    // the target's own count follows at its end, targets() counts meanwhile).
    void lineStored(int64_t job, const std::string& scale, int64_t line);
    // The same, returning at once: the worker sends its next line while
    // this one is committed, and waits for it (done()) before recording the
    // next.
    struct Pending;
    std::shared_ptr<Pending> lineStoredSoon(int64_t job, const std::string& scale, int64_t line);
    // Waits until the change is committed; throws when it was not.
    void done(const std::shared_ptr<Pending>& change);
    void lineFailed(int64_t job, const std::string& scale, int64_t line, const std::string& outcome, int code);
    void setScale(const ScaleRow& s);
    void audit(int64_t job, const std::string& scale, const std::string& what, const std::string& source);
    // Totals read from a scale for a job, all rows in one commit, in place
    // of those an earlier try of the same job read (its clear did not go).
    void replaceTotals(int64_t job, const std::string& scale, const std::vector<TotalsRow>& rows);

    // Reads.
    std::optional<JobRow> job(int64_t id, bool withText = true);
    std::vector<JobRow> jobs();   // without their text and data
    std::vector<TargetRow> targets(int64_t job);
    std::vector<TargetRow> unfinishedTargets();
    std::set<int64_t> storedLines(int64_t job, const std::string& scale);
    std::vector<ScaleRow> scales();
    std::vector<TotalsRow> totals(std::optional<int64_t> from, std::optional<int64_t> to);
    std::vector<std::pair<std::string, int>> targetsByState();
    uint64_t linesStored();
    std::vector<std::pair<int, uint64_t>> failuresByCode();
    std::vector<std::pair<int64_t, std::string>> auditRows(int64_t job);

private:
    void write(const std::function<void(Db&)>& change);
    std::shared_ptr<Pending> post(std::function<void(Db&)> change);
    bool commit(const std::vector<std::shared_ptr<Pending>>& batch);
    void commitLoop();
    template <typename F>
    auto read(F f) {
        std::lock_guard<std::mutex> hold(readLock_);
        return f(reader_);
    }

    Db writer_, reader_;
    std::mutex readLock_;
    std::mutex queueLock_;
    std::condition_variable queued_, committed_;
    std::vector<std::shared_ptr<Pending>> queue_;
    bool stop_ = false;
    std::thread committer_;
};

}  // namespace vandd

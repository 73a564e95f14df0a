// SPDX-License-Identifier: MIT
// What the service offers its front ends (the HTTP API, the hot folder, the
// signal handler): every call is safe from any thread and returns plain
// values, so that a front end never holds the service's locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vandd {

// Why a call was not done; maps onto an HTTP status and the API's error body
// {"error": {"code": code, "message": message}}.
struct Failure {
    int status = 400;   // 400 bad request, 404 unknown, 409 conflict, 503 not reachable now
    std::string code;   // "bad_request", "unknown_scale", "unknown_job", "bad_range", "scale_offline", ...
    std::string message;
};

template <typename T>
struct Outcome {
    std::optional<T> value;
    Failure failure;   // meaningful when value is empty
    explicit operator bool() const { return value.has_value(); }
};

struct ScaleView {
    std::string name;
    std::string link;           // as configured (a link holds no secret)
    int number = 0;
    char mode = 'S';
    std::vector<std::string> groups;
    std::string state;          // "online", "offline", "unknown"
    std::string since;          // RFC 3339 UTC: when state began; empty when unknown
    std::string lastContact;    // RFC 3339 UTC; empty when never
    int lastCode = 0;           // the result code of the last exchange
    int waitingJobs = 0;        // targets of this scale queued, running or waiting
};

// A job as a front end submits it. kind: "write", "verify", "clear_totals",
// "block", "read", "picture", "label".
struct JobRequest {
    std::string kind;
    std::vector<std::string> targets;   // scale names or group names
    std::string text;                   // write: text lines as vandctl takes them
    std::string csv;                    // write: CSV with a header row of field names
    std::string op = "plw";             // write/read: the record operation
    int first = -1;                     // read/verify: a range; -1 = the batch's records
    int last = -1;
    int value = 0;                      // clear_totals: the clear value
    std::string picture;                // picture: "logo" or "format"
    int label = 0;                      // label: the label number
    std::vector<uint8_t> data;          // picture/label: the file's bytes
    std::string start;                  // RFC 3339; empty = now
    std::string deadline;               // RFC 3339; empty = the configured default
    std::string source;                 // for the audit log: "http", or the hot folder's file name
    std::optional<int64_t> correctsJob; // a correction job sends only what a verify found different
    std::optional<int64_t> verifiesJob; // verify: the records that write job sent, against its text
    std::string publisherId;            // a chain job: its head office's id, stored once
};

struct TargetView {
    std::string scale;
    std::string state;          // "queued", "running", "done", "failed", "waiting", "expired", "cancelled"
    int code = 0;
    std::string message;        // the code in words
    std::size_t linesSent = 0;
    std::optional<std::size_t> firstFailedLine;   // from 1, of the job's text
    std::string nextTry;        // RFC 3339, for "waiting"
    nlohmann::json differences; // verify: per record, the fields that differ
    nlohmann::json records;     // read: the records read, as objects of named fields
};

struct JobView {
    int64_t id = 0;
    std::string kind;
    std::string state;          // "queued", "running", "done", "failed", "cancelled", ...
    std::string created, start, deadline;
    std::string ended;          // RFC 3339; empty while the job runs
    std::string source;
    std::vector<std::string> targets;   // as requested
    std::vector<TargetView> scales;     // one per target scale
};

// The figures of GET /metrics.
struct Metrics {
    int scalesOnline = 0;
    int scalesTotal = 0;
    std::vector<std::pair<std::string, int>> targetsByState;
    uint64_t linesSent = 0;
    std::vector<std::pair<int, uint64_t>> failuresByCode;
    std::vector<double> latencyBucketsMs;          // upper bounds
    std::vector<uint64_t> latencyCounts;           // cumulative, one per bucket, then +Inf
    double latencySumMs = 0;
    uint64_t latencyCount = 0;
};

// One address of a line survey and what answered there.
struct SurveyAddress {
    int address = 0;                   // the scale number on the line
    std::string kind;                  // "M", "S", "none", or "unknown" (beyond the kind list)
    std::string info;                  // the information line as libvand gives it; empty when none
    std::string name;                  // the scale's own name, from its information line
    std::vector<std::string> setup;    // the set-up numbers after the name, as they stand
    std::vector<std::string> configured;   // the service's scales of this number on this link
};

// What a survey of a scale's line found.
struct LineSurvey {
    std::string link;                      // the link as configured
    std::vector<std::string> scales;       // the service's scales on this link
    std::vector<SurveyAddress> addresses;  // in address order
    std::vector<std::pair<int, int>> sEntries;   // S entry d, and the line it stands on
};

// What the HTTP front end is given from the configuration's [service].
struct HttpOptions {
    std::string listen = "127.0.0.1:8411";   // HOST:PORT
    std::string tokenFile;                    // made with mode 0600 when missing
    std::string tlsCert, tlsKey;              // both or neither
    std::size_t maxBody = 4u << 20;           // bytes of a request body
};

class Service {
public:
    virtual ~Service() = default;
    virtual std::vector<ScaleView> scales() = 0;
    virtual std::optional<ScaleView> scale(const std::string& name) = 0;
    // Reads records first..last of op ("plr", ...) from the scale now, as
    // objects with named, typed fields.
    virtual Outcome<nlohmann::json> readRecords(const std::string& name, const std::string& op, int first,
                                                int last) = 0;
    virtual Outcome<int64_t> submit(const JobRequest& request) = 0;
    virtual std::vector<JobView> jobs() = 0;
    virtual std::optional<JobView> job(int64_t id) = 0;
    virtual Outcome<bool> cancel(int64_t id) = 0;
    // Totals collected in [from, to) (RFC 3339; empty = open), as rows.
    virtual Outcome<nlohmann::json> totals(const std::string& from, const std::string& to) = 0;
    virtual Metrics metrics() = 0;
    // Reads the logo ("logo") or the format picture ("format") from the scale
    // now, as the bitmap file the library makes of it. A service that cannot
    // says so.
    virtual Outcome<std::string> readPicture(const std::string& name, const std::string& which) {
        (void)name;
        (void)which;
        return {std::nullopt, Failure{501, "not_supported", "this service does not read pictures"}};
    }
    // Surveys the line the scale hangs on: which addresses answer and how.
    // addresses: how many Direct addresses to poll at first (1-32), 0 for the
    // service's own choice. A service that cannot says so.
    virtual Outcome<LineSurvey> surveyLine(const std::string& name, int addresses) {
        (void)name;
        (void)addresses;
        return {std::nullopt, Failure{501, "not_supported", "this service does not survey lines"}};
    }
};

}  // namespace vandd

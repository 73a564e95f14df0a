// SPDX-License-Identifier: MIT
#include "views.h"

namespace vandd::http {
namespace {

using nlohmann::json;

// Turns the service's structs into JSON for the API. Each public function builds a new value from
// its arguments and changes nothing else; jobJson() either nests targetJson() for each target or
// only counts them, and reportJson() boils the same targets down to what a verify found.
// TimeOrNull() turns an empty time into null, so a reader meets one form for a time that is not
// known.
json TimeOrNull(const std::string& time) { return time.empty() ? json(nullptr) : json(time); }

// Null, [] and {} all mean no differences; any other value counts as one, even a plain string.
bool HasDifferences(const json& differences) {
    return !differences.is_null() && !(differences.is_array() && differences.empty()) &&
           !(differences.is_object() && differences.empty());
}

}  // namespace

json scaleJson(const ScaleView& scale) {
    // mode is a single character; made into a string it comes out as text rather than as a number.
    return {{"name", scale.name},
            {"link", scale.link},
            {"number", scale.number},
            {"mode", std::string(1, scale.mode)},
            {"groups", scale.groups},
            {"state", scale.state},
            {"since", TimeOrNull(scale.since)},
            {"last_contact", TimeOrNull(scale.lastContact)},
            {"last_code", scale.lastCode},
            {"waiting_jobs", scale.waitingJobs}};
}

json targetJson(const TargetView& target, const std::string& kind) {
    // A first failed line of 0 stays 0: the test asks only whether there is a value, and null
    // stands for none.
    json out = {{"scale", target.scale},
                {"state", target.state},
                {"code", target.code},
                {"message", target.message},
                {"lines_sent", target.linesSent},
                {"first_failed_line", target.firstFailedLine ? json(*target.firstFailedLine) : json(nullptr)},
                {"next_try", TimeOrNull(target.nextTry)}};
    // Null becomes [], so a verify target has this member in any case; other kinds leave it out.
    if (kind == "verify") out["differences"] = target.differences.is_null() ? json::array() : target.differences;
    if (kind == "read") out["records"] = target.records.is_null() ? json::array() : target.records;
    return out;
}

json jobJson(const JobView& job, bool full) {
    json out = {{"id", job.id},
                {"kind", job.kind},
                {"state", job.state},
                {"created", TimeOrNull(job.created)},
                {"start", TimeOrNull(job.start)},
                {"deadline", TimeOrNull(job.deadline)},
                {"ended", TimeOrNull(job.ended)},
                {"source", job.source},
                {"targets", job.targets}};
    if (full) {
        json scales = json::array();
        for (const TargetView& t : job.scales) scales.push_back(targetJson(t, job.kind));
        out["scales"] = std::move(scales);
    } else {
        json counts = json::object();
        // value() yields 0 for a state not met before, so states a, b, a give {"a":2,"b":1}. A
        // state without targets has no member.
        for (const TargetView& t : job.scales) counts[t.state] = counts.value(t.state, 0) + 1;
        out["counts"] = std::move(counts);
    }
    return out;
}

json surveyJson(const std::string& scale, const LineSurvey& survey) {
    json addresses = json::array();
    for (const SurveyAddress& a : survey.addresses) {
        // The name is null for a silent address or one without an information line; when the line
        // is there but gave no name, it is "".
        const bool answered = a.kind != "none";
        addresses.push_back({{"address", a.address},
                             {"kind", a.kind},
                             {"name", answered && !a.info.empty() ? json(a.name) : json(nullptr)},
                             {"setup", a.setup},
                             {"info", a.info.empty() ? json(nullptr) : json(a.info)},
                             {"configured", a.configured}});
    }
    json entries = json::array();
    for (const auto& [entry, line] : survey.sEntries) entries.push_back({{"entry", entry}, {"line", line}});
    return {{"scale", scale},
            {"link", survey.link},
            {"scales", survey.scales},
            {"addresses", std::move(addresses)},
            {"s_entries", std::move(entries)}};
}

json reportJson(const JobView& job) {
    json scales = json::array();
    bool clean = true, complete = true;
    for (const TargetView& t : job.scales) {
        bool differs = HasDifferences(t.differences);
        clean = clean && !differs;
        // With one target done and free of differences and another in some other state, clean
        // stays true but complete turns false, so the report says "clean": false.
        complete = complete && t.state == "done";
        scales.push_back({{"scale", t.scale},
                          {"state", t.state},
                          {"code", t.code},
                          {"message", t.message},
                          {"differences", t.differences.is_null() ? json::array() : t.differences}});
    }
    // Clean only when every scale was read back and none differs.
    return {{"job", job.id}, {"state", job.state}, {"clean", clean && complete}, {"scales", std::move(scales)}};
}

}  // namespace vandd::http

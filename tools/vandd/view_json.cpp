// SPDX-License-Identifier: MIT
#include "view_json.h"

namespace vandd {

using nlohmann::json;

namespace {
// An empty string becomes null, so the key stays in the object and a reader can tell an unset
// value by it.
json OrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }
}  // namespace

json ScaleJson(const ScaleView& s) {
    // mode goes through a one-character string because nlohmann::json would write a bare char as a
    // number.
    return json{{"name", s.name},          {"link", s.link},
                {"number", s.number},      {"mode", std::string(1, s.mode)},
                {"groups", s.groups},      {"state", s.state},
                {"since", OrNull(s.since)}, {"last_contact", OrNull(s.lastContact)},
                {"last_code", s.lastCode}, {"waiting_jobs", s.waitingJobs}};
}

json TargetJson(const TargetView& t) {
    json o{{"scale", t.scale},
           {"state", t.state},
           {"code", t.code},
           {"message", t.message},
           {"lines_sent", t.linesSent},
           {"first_failed_line", t.firstFailedLine ? json(*t.firstFailedLine) : json(nullptr)},
           {"next_try", OrNull(t.nextTry)}};
    // The test is for null, not for emptiness: an empty array still gives "differences": [], while
    // null leaves the key out.
    if (!t.differences.is_null()) o["differences"] = t.differences;
    if (!t.records.is_null()) o["records"] = t.records;
    return o;
}

json JobJson(const JobView& j) {
    // Starts as an array so that a job without scales gives [] and not null.
    json scales = json::array();
    for (const TargetView& t : j.scales) scales.push_back(TargetJson(t));
    return json{{"id", j.id},           {"kind", j.kind},           {"state", j.state},
                {"created", j.created}, {"start", j.start},         {"deadline", j.deadline},
                {"ended", OrNull(j.ended)}, {"source", j.source},   {"targets", j.targets},
                {"scales", scales}};
}

std::string JobText(const JobView& j) {
    std::string out = "job " + std::to_string(j.id) + " " + j.kind + " from " + j.source + ": " + j.state + "\n";
    for (const TargetView& t : j.scales) {
        out += "  " + t.scale + ": " + t.state;
        // An array of differences replaces the count of stored lines with the count of differing
        // records below, even when it is empty ("0 records differ").
        if (!t.differences.is_array()) out += ", " + std::to_string(t.linesSent) + " lines stored";
        if (t.code != 0) out += ", code " + std::to_string(t.code) + " " + t.message;
        else if (t.differences.is_null() && !t.message.empty() && t.state != "done") out += ", " + t.message;
        if (t.firstFailedLine) out += ", first failed line " + std::to_string(*t.firstFailedLine);
        if (t.differences.is_array()) out += ", " + std::to_string(t.differences.size()) + " records differ";
        out += "\n";
    }
    return out;
}

}  // namespace vandd

// SPDX-License-Identifier: MIT
#include "job_body.h"

#include "job_json.h"

namespace vandd::http {
namespace {

// Turns a job request, sent either as JSON or as a price file with its settings in the query, into
// a JobBody that holds the request or a ready 400 reply. Refusals made here go through From like
// the parser's own results, so all errors have the same code, field and message members. For a
// file, jobFromFile checks the query and leaves the finished request to finishJob.
JobBody From(JobParse parse) {
    JobBody out;
    out.ok = parse.ok;
    if (parse.ok) out.request = std::move(parse.request);
    else out.error = jsonReply(400, {{"error", {{"code", parse.code}, {"field", parse.field}, {"message", parse.message}}}});
    return out;
}

JobBody Refuse(const std::string& code, const std::string& field, const std::string& message) {
    return From(refuseJob(code, field, message));
}

JobBody BadField(const std::string& field, const std::string& expected) {
    return Refuse("bad_field", field, "\"" + field + "\": " + expected);
}

bool SplitTargets(const std::string& text, std::vector<std::string>& targets) {
    size_t at = 0;
    // With <=, a trailing comma still yields a last, empty name, so "deli," is refused, as is an
    // empty text.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string name = text.substr(at, comma - at);
        if (name.empty()) return false;
        targets.push_back(name);
        at = comma + 1;
    }
    return !targets.empty() && targets.size() <= kMaxJobTargets;
}

}  // namespace

JobBody jobFromJson(const nlohmann::json& body) { return From(parseJobJson(body)); }

JobBody jobFromFile(const std::string& body, bool csv, const std::multimap<std::string, std::string>& query) {
    JobRequest request;
    request.kind = "write";
    bool haveTargets = false;
    for (const auto& [key, v] : query) {
        // The query is a multimap, so a repeated key would otherwise silently overwrite the
        // earlier value or, for targets, add to it.
        if (query.count(key) > 1) return Refuse("bad_field", key, "\"" + key + "\" is given twice");
        if (key == "targets") {
            if (!SplitTargets(v, request.targets))
                return BadField(key, "1 to 1024 scale or group names separated by commas are expected");
            haveTargets = true;
        } else if (key == "kind") {
            request.kind = v;
        } else if (key == "op") {
            if (v.empty()) return BadField(key, "a record operation is expected");
            request.op = v;
        } else if (key == "start") {
            request.start = v;
        } else if (key == "deadline") {
            request.deadline = v;
        } else {
            return Refuse("unknown_field", key, "unknown parameter \"" + key + "\"");
        }
    }
    if (!haveTargets) return Refuse("missing_field", "targets", "\"targets\" is required");
    // Checked after the loop, so it covers the default and the given kind alike.
    if (request.kind != "write" && request.kind != "verify")
        return BadField("kind", "a price file makes a write or a verify job");
    (csv ? request.csv : request.text) = body;
    return From(finishJob(std::move(request)));
}

}  // namespace vandd::http

// SPDX-License-Identifier: MIT
#include "routes.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "csv_text.h"
#include "job_body.h"
#include "metrics_text.h"
#include "rfc3339.h"
#include "views.h"

namespace vandd::http {
namespace {

using nlohmann::json;

// Far deeper than any job body; shallow enough for any stack.
constexpr size_t kMaxJsonDepth = 32;

// A status outside 400 to 599 becomes 500, so a failure that carries 0 or 200 cannot go out
// looking like a success.
Reply FailureReply(const Failure& failure) {
    int status = failure.status >= 400 && failure.status <= 599 ? failure.status : 500;
    return errorReply(status, failure.code.empty() ? "failed" : failure.code,
                      failure.message.empty() ? "the service refused the request" : failure.message);
}

// Reduces the header to its bare lower-case type: " Text/CSV ; charset=utf-8" becomes "text/csv".
// A missing header gives an empty string, which SubmitJob answers with 415.
std::string MediaType(const httplib::Request& request) {
    std::string type = request.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
    // find_first_not_of returns npos when nothing is left; min turns that into the string's
    // length.
    type.erase(0, std::min(type.size(), type.find_first_not_of(" \t")));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

bool WantsCsv(const httplib::Request& request) {
    std::string accept = request.get_header_value("Accept");
    for (char& c : accept) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return accept.find("text/csv") != std::string::npos;
}

// A record number of a range: 0 to 65535, digits only.
bool RecordNumber(const std::string& text, int& value) {
    // Five digits reach 99999 at most, so the sum cannot overflow an int before the limit is
    // tested. Leading zeros count as digits: "00042" is 42, "000042" is refused.
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

// Eighteen digits always fit an int64_t, so no overflow check is needed in the loop. Zero is
// refused, and callers answer a bad id just like an unknown one, with 404.
bool JobId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18) return false;
    id = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        id = id * 10 + (c - '0');
    }
    return id > 0;
}

Reply UnknownJob(const std::string& id) { return errorReply(404, "unknown_job", "no job " + id); }
Reply UnknownScale(const std::string& name) { return errorReply(404, "unknown_scale", "no scale " + name); }

// The scale is looked up before the range is checked, so an unknown scale is 404 even with a bad
// range. op goes to the service as the path gave it.
Reply Records(Service& service, const Call& call) {
    const std::string& name = call.params[0];
    const std::string& op = call.params[1];
    if (!service.scale(name)) return UnknownScale(name);
    const Call& q = call;
    int first = 0, last = 0;
    // value() returns a single entry, so a repeated parameter has to be refused here or one of its
    // values would be silently ignored.
    if (q.count("first") != 1 || q.count("last") != 1)
        return errorReply(400, "bad_range", "give the range once as ?first=N&last=M (0 to 65535)");
    // The order matters: first and last are compared only once both have been parsed.
    if (!RecordNumber(q.value("first"), first) || !RecordNumber(q.value("last"), last) ||
        first > last)
        return errorReply(400, "bad_range", "first and last must be record numbers from 0 to 65535, first <= last");
    Outcome<json> records = service.readRecords(name, op, first, last);
    if (!records) return FailureReply(records.failure);
    return jsonReply(200, {{"scale", name}, {"op", op}, {"first", first}, {"last", last}, {"records", *records.value}});
}

Reply Picture(Service& service, const Call& call) {
    const std::string& name = call.params[0];
    const std::string& which = call.params[1];
    if (!service.scale(name)) return UnknownScale(name);
    // The route's placeholder takes any name, so the two known pictures are enforced here, before
    // the service is asked to read one.
    if (which != "logo" && which != "format")
        return errorReply(404, "unknown_picture", "a scale has the pictures logo and format, not " + which);
    Outcome<std::string> bitmap = service.readPicture(name, which);
    if (!bitmap) return FailureReply(bitmap.failure);
    Reply reply;
    reply.body = std::move(*bitmap.value);
    reply.contentType = "image/bmp";
    return reply;
}

Reply Survey(Service& service, const Call& call) {
    const std::string& name = call.params[0];
    if (!service.scale(name)) return UnknownScale(name);
    // Stays 0 when the parameter is absent. A caller cannot send 0 itself, so the service sees 0
    // only for "not given".
    int addresses = 0;
    // RecordNumber serves as the digit parser; the narrower range of 1 to 32 is tested after it.
    if (call.count("addresses") > 1 ||
        (call.count("addresses") == 1 && (!RecordNumber(call.value("addresses"), addresses) || addresses < 1 ||
                                          addresses > 32)))
        return errorReply(400, "bad_request", "addresses: the Direct addresses to poll, once, 1 to 32");
    Outcome<LineSurvey> survey = service.surveyLine(name, addresses);
    if (!survey) return FailureReply(survey.failure);
    return jsonReply(200, surveyJson(name, *survey.value));
}

// The media type picks the parser, and both parsers end in a JobBody. Only one that is ok reaches
// submit(); otherwise its own error is the reply.
Reply SubmitJob(Service& service, const Call& call) {
    const std::string type = MediaType(call.request);
    JobBody job;
    if (type == "application/json") {
        // The route has to list the price file's parameters, so the router lets them through for
        // JSON too, and they are turned away here.
        if (!call.query.empty())
            return errorReply(400, "unknown_parameter",
                              "a JSON job carries everything as members; query parameters go with a price file");
        // Measured on the raw text, before any value is built from it. Depth 32 passes, 33 is
        // refused.
        if (jsonDepth(call.request.body) > kMaxJsonDepth)
            return errorReply(400, "bad_json", "the JSON nests deeper than " + std::to_string(kMaxJsonDepth));
        json body;
        try {
            body = json::parse(call.request.body);
        } catch (const json::parse_error& e) {
            // Only the position is reported, not the parser's own message.
            return errorReply(400, "bad_json", "malformed JSON at byte " + std::to_string(e.byte));
        }
        job = jobFromJson(body);
    } else if (type == "text/plain" || type == "text/csv") {
        if (call.request.body.empty()) return errorReply(400, "bad_request", "the price file is empty");
        job = jobFromFile(call.request.body, type == "text/csv", call.query);
    } else {
        return errorReply(415, "unsupported_media_type",
                          "send the job as Content-Type: application/json, or a price file as text/plain or text/csv");
    }
    if (!job.ok) return job.error;
    Outcome<int64_t> id = service.submit(job.request);
    if (!id) return FailureReply(id.failure);
    Reply reply = jsonReply(201, {{"id", *id.value}});
    reply.headers.emplace_back("Location", "/api/v1/jobs/" + std::to_string(*id.value));
    return reply;
}

Reply ListJobs(Service& service) {
    // Starts as an array so that no jobs gives [] rather than null.
    json list = json::array();
    for (const JobView& job : service.jobs()) list.push_back(jobJson(job, false));
    return jsonReply(200, {{"jobs", std::move(list)}});
}

// Serves both the job and its report. A malformed or unknown id is 404 before the kind is looked
// at, so 409 is only said of a job that exists.
Reply ShowJob(Service& service, const Call& call, bool report) {
    int64_t id = 0;
    if (!JobId(call.params[0], id)) return UnknownJob(call.params[0]);
    std::optional<JobView> job = service.job(id);
    if (!job) return UnknownJob(call.params[0]);
    if (!report) return jsonReply(200, jobJson(*job, true));
    if (job->kind != "verify") return errorReply(409, "not_verify", "job " + call.params[0] + " is not a verify job");
    return jsonReply(200, reportJson(*job));
}

Reply CancelJob(Service& service, const Call& call) {
    int64_t id = 0;
    // JobId runs first, so the service is never asked about an id that did not parse.
    if (!JobId(call.params[0], id) || !service.job(id)) return UnknownJob(call.params[0]);
    Outcome<bool> done = service.cancel(id);
    if (!done) return FailureReply(done.failure);
    // Read again after the cancel so the reply shows the job as it is now. If it is gone by then,
    // the reply has just its id.
    std::optional<JobView> job = service.job(id);
    json body = job ? jobJson(*job, true) : json{{"id", id}};
    // The service's own answer, which can be false in a 200 reply: the call succeeded, but nothing
    // was cancelled.
    body["cancelled"] = *done.value;
    return jsonReply(200, body);
}

// Both bounds are optional, and an absent one reaches the service as an empty string. Their order
// is not checked here.
Reply Totals(Service& service, const Call& call) {
    const Call& q = call;
    for (const char* name : {"from", "to"}) {
        if (q.count(name) > 1) return errorReply(400, "bad_request", std::string(name) + " is given twice");
        if (q.count(name) && !isRfc3339(q.value(name)))
            return errorReply(400, "bad_time", std::string(name) + " must be an RFC 3339 time such as 2026-12-24T00:00:00Z");
    }
    Outcome<json> rows = service.totals(q.value("from"), q.value("to"));
    if (!rows) return FailureReply(rows.failure);
    // The format is chosen only after the rows are there, so errors are JSON even for a caller
    // that asked for CSV.
    if (!WantsCsv(call.request)) return jsonReply(200, {{"totals", *rows.value}});
    Reply reply;
    reply.body = csvText(*rows.value);
    reply.contentType = "text/csv; charset=utf-8";
    return reply;
}

Reply MetricsReply(Service& service) {
    // The map sums jobs per state and keeps the states sorted, so each state gives one sample in a
    // stable order. A state without jobs has no entry, not a zero.
    std::map<std::string, int> counted;
    for (const JobView& job : service.jobs()) ++counted[job.state];
    Reply reply;
    reply.body = metricsText(service.metrics(), {counted.begin(), counted.end()});
    reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
    return reply;
}

}  // namespace

// Counts brackets without checking that they pair up, as the parser does that later. {"a":[1,"]"]}
// gives 2: the bracket inside the string is skipped.
size_t jsonDepth(const std::string& text) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above zero: depth is unsigned, and a stray closing bracket would wrap
            // it round.
            --depth;
        }
    }
    return deepest;
}

// The handlers keep a plain pointer to service, so it must outlive the router. No two patterns of
// one method fit the same path, so the order here only shows in the Allow list.
void addRoutes(Router& router, Service& service) {
    Service* s = &service;
    // Answers without touching the service, and the server lets this path through without a token.
    router.add("GET", "/healthz", {}, [](const Call&) { return jsonReply(200, {{"status", "ok"}}); });
    router.add("GET", "/metrics", {}, [s](const Call&) { return MetricsReply(*s); });
    router.add("GET", "/api/v1/scales", {}, [s](const Call&) {
        json list = json::array();
        for (const ScaleView& scale : s->scales()) list.push_back(scaleJson(scale));
        return jsonReply(200, {{"scales", std::move(list)}});
    });
    router.add("GET", "/api/v1/scales/{}", {}, [s](const Call& call) {
        std::optional<ScaleView> scale = s->scale(call.params[0]);
        return scale ? jsonReply(200, scaleJson(*scale)) : UnknownScale(call.params[0]);
    });
    // The names listed must be those the handler reads: dispatch refuses any other before the
    // handler runs.
    router.add("GET", "/api/v1/scales/{}/records/{}", {"first", "last"},
               [s](const Call& call) { return Records(*s, call); });
    router.add("GET", "/api/v1/scales/{}/pictures/{}", {}, [s](const Call& call) { return Picture(*s, call); });
    router.add("GET", "/api/v1/scales/{}/survey", {"addresses"}, [s](const Call& call) { return Survey(*s, call); });
    router.add("POST", "/api/v1/jobs", {"targets", "kind", "op", "start", "deadline"},
               [s](const Call& call) { return SubmitJob(*s, call); });
    router.add("GET", "/api/v1/jobs", {}, [s](const Call&) { return ListJobs(*s); });
    router.add("GET", "/api/v1/jobs/{}", {}, [s](const Call& call) { return ShowJob(*s, call, false); });
    router.add("DELETE", "/api/v1/jobs/{}", {}, [s](const Call& call) { return CancelJob(*s, call); });
    router.add("GET", "/api/v1/jobs/{}/report", {}, [s](const Call& call) { return ShowJob(*s, call, true); });
    router.add("GET", "/api/v1/totals", {"from", "to"}, [s](const Call& call) { return Totals(*s, call); });
}

}  // namespace vandd::http

// SPDX-License-Identifier: MIT
#include "chain_job.h"

#include <cctype>

namespace vandd::chain {

using nlohmann::json;

// The id goes in as a single topic level, so it must have passed validJobId: a "/" would add a
// level, and "+" or "#" are MQTT wildcards.
std::string Topics::jobStatus(const std::string& id) const { return prefix + "jobs/" + id + "/status"; }

Topics topicsFor(const std::string& chain, const std::string& store) {
    Topics t;
    const std::string base = "vandd/v" + std::to_string(kVersion) + "/" + chain + "/";
    t.prefix = base + "stores/" + store + "/";
    // Built on base and not on t.prefix, so it comes out the same for each store of a chain; with
    // chain "north" it is vandd/v1/north/jobs/all.
    t.all = base + "jobs/all";
    t.mine = t.prefix + "jobs";
    t.status = t.prefix + "status";
    t.scales = t.prefix + "scales";
    t.online = t.prefix + "online";
    return t;
}

bool validJobId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':') return false;
    return true;
}

ChainJob parseChainJob(const std::string& payload, size_t maxBytes) {
    ChainJob out;
    // Checked before parsing, so an oversized payload costs no parse; its refusal leaves out.id
    // empty. Exactly maxBytes still passes.
    if (payload.size() > maxBytes) {
        out.parse = refuseJob("too_large", "", "the job is " + std::to_string(payload.size()) + " bytes, more than " +
                                                   std::to_string(maxBytes));
        return out;
    }
    // With false as the third argument, malformed text gives a discarded value instead of an
    // exception.
    json body = json::parse(payload, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        out.parse = refuseJob("bad_request", "", "the job must be a JSON object");
        return out;
    }
    const auto id = body.find("id");
    // Read ahead of the version check, so that a refusal for a wrong version can still name the
    // job.
    if (id != body.end() && id->is_string() && validJobId(id->get<std::string>())) out.id = id->get<std::string>();
    const auto v = body.find("v");
    // The type is tested before get, which would throw on a string; 1.0 and "1" are refused as
    // well.
    if (v == body.end() || !v->is_number_integer() || v->get<int64_t>() != kVersion) {
        out.parse = refuseJob("bad_version", "v", "\"v\": version " + std::to_string(kVersion) + " is expected");
        return out;
    }
    if (out.id.empty()) {
        // No "id" at all gives missing_field; 42, "" or "a/b" gives bad_field.
        out.parse = refuseJob(id == body.end() ? "missing_field" : "bad_field", "id",
                              "\"id\": 1-128 letters, digits, - _ . : are expected");
        return out;
    }
    // A job id of one store means nothing to another.
    for (const char* local : {"corrects_job", "verifies_job"})
        if (body.contains(local)) {
            out.parse = refuseJob("unknown_field", local, "unknown member \"" + std::string(local) + "\"");
            return out;
        }
    // These two belong to the envelope; parseJobJson gets the remaining members. The iterators id
    // and v must not be used from here on.
    body.erase("v");
    body.erase("id");
    out.parse = parseJobJson(body);
    if (out.parse.ok) {
        out.parse.request.source = "chain:" + out.id;
        out.parse.request.publisherId = out.id;
    }
    return out;
}

json jobReport(const std::string& store, const std::string& id, const JobView& job) {
    // Starts as an array so that a job without scales reports [] and not null.
    json scales = json::array();
    for (const TargetView& t : job.scales)
        scales.push_back({{"scale", t.scale}, {"state", t.state}, {"code", t.code}, {"message", t.message},
                          {"lines_sent", t.linesSent}});
    // "id" is the publisher's, "job" the id from the JobView.
    json out = {{"v", kVersion}, {"id", id},       {"store", store},       {"job", job.id},
                {"kind", job.kind}, {"state", job.state}, {"created", job.created}, {"scales", scales}};
    if (!job.ended.empty()) out["ended"] = job.ended;
    return out;
}

json refusal(const std::string& store, const std::string& id, const std::string& code, const std::string& message) {
    json out = {{"v", kVersion}, {"store", store}, {"state", "rejected"},
                {"error", {{"code", code}, {"message", message}}}};
    // Left out when the payload gave no usable id.
    if (!id.empty()) out["id"] = id;
    return out;
}

json onlineReport(const std::string& store, bool online, const std::string& reason, const std::string& since) {
    json out = {{"v", kVersion}, {"store", store}, {"state", online ? "online" : "offline"}};
    if (!reason.empty()) out["reason"] = reason;
    if (!since.empty()) out["since"] = since;
    return out;
}

json scalesReport(const std::string& store, const std::vector<ScaleView>& scales) {
    json list = json::array();
    for (const ScaleView& s : scales)
        list.push_back({{"name", s.name}, {"state", s.state}, {"since", s.since}, {"last_contact", s.lastContact},
                        {"last_code", s.lastCode}, {"waiting_jobs", s.waitingJobs}});
    return {{"v", kVersion}, {"store", store}, {"scales", list}};
}

}  // namespace vandd::chain

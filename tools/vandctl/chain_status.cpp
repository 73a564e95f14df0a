// SPDX-License-Identifier: MIT
#include "chain_status.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "exit_status.h"

namespace {

// A store's report is outside input: a member of another type is as if missing.
Json ReportMember(const Json& o, const char* key) {
    // Anything that is no object gives null, as a missing key does, so callers can chain lookups
    // into a damaged report without an exception.
    if (!o.is_object()) return Json();
    const auto it = o.find(key);
    return it == o.end() ? Json() : *it;
}

// The fallback also covers a member of the wrong type: a state of 5 reads as an empty string, or
// as "?" where the caller asks for that.
std::string ReportText(const Json& o, const char* key, const char* otherwise = "") {
    const Json m = ReportMember(o, key);
    return m.is_string() ? m.get<std::string>() : std::string(otherwise);
}

bool ScaleDone(const Json& scale) { return ReportText(scale, "state") == "done"; }

std::string ScaleDetail(const Json& scale) {
    // ReportText would survive this, but the line would read "?: ?" and tell the user nothing.
    if (!scale.is_object()) return "a scale the report does not name";
    std::string line = ReportText(scale, "scale", "?") + ": " + ReportText(scale, "state", "?");
    const Json code = ReportMember(scale, "code");
    // A code of 0 is not shown. Scale "3" in state "failed" with code -5, message "timeout" and 12
    // lines sent gives "3: failed, -5 (timeout), 12 lines sent".
    if (code.is_number_integer() && code.get<long long>() != 0)
        line += ", " + std::to_string(code.get<long long>()) + " (" + ReportText(scale, "message") + ")";
    const Json sent = ReportMember(scale, "lines_sent");
    if (sent.is_number_unsigned()) line += ", " + std::to_string(sent.get<unsigned long long>()) + " lines sent";
    return line;
}

}  // namespace

StoreStatus ClassifyStore(const std::string& store, const std::string* report) {
    // The counts start at 0 and the details empty, so each early return below leaves a complete
    // status.
    StoreStatus s;
    s.store = store;
    if (report == nullptr) {
        s.state = "silent";
        return s;
    }
    // With exceptions turned off, text that is not JSON comes back as a discarded value, which has
    // to be tested before anything is read from it.
    s.report = Json::parse(*report, nullptr, false);
    if (s.report.is_discarded() || ReportMember(s.report, "v") != Json(1)) {
        s.state = "failed";
        s.details.push_back("a report that is not one of version 1");
        // The excerpt is kept as a JSON string. A cut at 200 bytes can split a UTF-8 character,
        // and the JSON library throws when it writes out a broken one, hence ValidUtf8.
        s.report = Json(ValidUtf8(report->substr(0, 200)));
        return s;
    }
    const std::string state = ReportText(s.report, "state");
    const Json scales = ReportMember(s.report, "scales");
    if (scales.is_array()) {
        s.scales = scales.size();
        s.scalesDone = static_cast<size_t>(std::count_if(scales.begin(), scales.end(), ScaleDone));
    }
    // The store's word is not enough: "done" with 2 of 3 scales done goes on and ends as "failed",
    // with the third scale in the details. A report without scales compares 0 to 0 and counts as
    // done.
    if (state == "done" && s.scalesDone == s.scales) {
        s.state = "done";
        return s;
    }
    static const char* const kUnderWay[] = {"queued", "running", "waiting"};
    const bool underWay = std::find(std::begin(kUnderWay), std::end(kUnderWay), state) != std::end(kUnderWay);
    s.state = underWay ? "waiting" : "failed";
    if (state == "rejected") {
        const Json error = ReportMember(s.report, "error");
        s.details.push_back("refused: " + ReportText(error, "code", "?") + ": " + ReportText(error, "message"));
        return s;
    }
    // Reached also by "done" with scales short of it and by states not known here; the word itself
    // is shown, since "failed" alone would hide it.
    if (!underWay && state != "failed") s.details.push_back("job " + (state.empty() ? std::string("of no state") : state));
    if (scales.is_array())
        for (const Json& scale : scales)
            if (!ScaleDone(scale)) s.details.push_back(ScaleDetail(scale));
    return s;
}

int ChainStatusExit(const std::vector<StoreStatus>& stores) {
    // An empty list must not count as done everywhere, which the loop alone would conclude.
    bool failed = false, done = !stores.empty();
    for (const StoreStatus& s : stores) {
        failed = failed || s.state == "failed";
        done = done && s.state == "done";
    }
    // A failure outweighs stores still waiting or silent, so one failed store among many waiting
    // gives kExitStoreFailed.
    return done ? kExitDone : failed ? kExitStoreFailed : kExitNotEverywhere;
}

std::string ChainStatusTable(const std::string& job, const std::vector<StoreStatus>& stores) {
    // Five is the length of the heading STORE, the least the column can be.
    size_t width = 5;
    for (const StoreStatus& s : stores) width = std::max(width, s.store.size());
    auto row = [&](const std::string& store, const std::string& state, const std::string& scales) {
        char line[512];
        // Output beyond the buffer is cut, not overrun. The details are appended outside this
        // lambda, so their length is not bound by it.
        std::snprintf(line, sizeof line, "%-*s  %-7s  %s", static_cast<int>(width), store.c_str(), state.c_str(),
                      scales.c_str());
        return std::string(line);
    };
    std::string out = row("STORE", "STATE", "SCALES DONE") + "\n";
    size_t done = 0, waiting = 0, failed = 0, silent = 0;
    for (const StoreStatus& s : stores) {
        // An unreadable report was replaced by a string, so it shows "-" here and not a misleading
        // 0/0.
        const bool counted = s.state != "silent" && s.report.is_object() && s.report.contains("scales");
        out += row(s.store, s.state,
                   counted ? std::to_string(s.scalesDone) + "/" + std::to_string(s.scales) : std::string("-")) +
               "\n";
        for (const std::string& d : s.details) out += std::string(width + 2, ' ') + "  " + d + "\n";
        done += s.state == "done";
        waiting += s.state == "waiting";
        failed += s.state == "failed";
        silent += s.state == "silent";
    }
    out += "job " + job + ": " + std::to_string(done) + " done, " + std::to_string(waiting) + " waiting, " +
           std::to_string(failed) + " failed, " + std::to_string(silent) + " silent, of " +
           std::to_string(stores.size()) + (stores.size() == 1 ? " store\n" : " stores\n");
    return out;
}

Json ChainStatusJson(const std::string& chain, const std::string& job, const std::vector<StoreStatus>& stores) {
    Json counts = {{"done", 0}, {"waiting", 0}, {"failed", 0}, {"silent", 0}};
    Json list = Json::array();
    for (const StoreStatus& s : stores) {
        // The state must be one of the four keys above: for another, the lookup would insert null
        // and get<int> would throw.
        counts[s.state] = counts[s.state].get<int>() + 1;
        Json one = {{"store", s.store}, {"state", s.state}};
        if (s.state != "silent") {
            one["scales"] = s.scales;
            one["scales_done"] = s.scalesDone;
        }
        one["details"] = s.details;
        one["report"] = s.report;
        list.push_back(std::move(one));
    }
    return {{"v", 1},           {"chain", chain}, {"job", job}, {"everywhere", ChainStatusExit(stores) == kExitDone},
            {"counts", counts}, {"stores", list}};
}

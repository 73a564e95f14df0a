// SPDX-License-Identifier: MIT
#include "chain_publish.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "chain_job.h"
#include "command_rules.h"

// Builds a job's JSON text and checks it before it goes out, beside two helpers for the names
// around it. ChainJobPayload writes the filled members of the order, then runs the finished text
// through the stores' parser and turns a refusal into a UsageError. It takes the id as it stands,
// so an empty one has to be filled from NewChainJobId beforehand.
std::string NewChainJobId() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::random_device random;
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
    return std::string("job-") + stamp + "-" + tail;
}

bool ValidChainName(const std::string& name) {
    // Slashes, blanks and wildcard signs such as + and # fail the test below, so a name stays one
    // level of a topic.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

std::string ChainJobPayload(const ChainJobOrder& order) {
    nlohmann::json job = {{"v", vandd::chain::kVersion}, {"id", order.id}, {"kind", order.kind}};
    // An empty member is left out altogether, so the parser sees it as missing and not as an empty
    // value.
    if (!order.targets.empty()) job["targets"] = order.targets;
    if (!order.text.empty()) job["text"] = order.text;
    if (!order.csv.empty()) job["csv"] = order.csv;
    if (!order.deadline.empty()) job["deadline"] = order.deadline;
    if (!order.start.empty()) job["start"] = order.start;
    const std::string payload = job.dump();
    // The largest size_t as limit means that length alone is no ground for refusal here.
    const vandd::chain::ChainJob parsed = vandd::chain::parseChainJob(payload, std::numeric_limits<size_t>::max());
    if (!parsed.parse.ok) {
        // The member by the option that gives it.
        static const char* const kOptions[][2] = {{"id", "--id"},         {"kind", "--kind"},
                                                  {"targets", "--targets"}, {"text", "--file"},
                                                  {"csv", "--csv"},       {"deadline", "--deadline"},
                                                  {"start", "--start"}};
        // Stays empty when the parser names a field outside the table; the message then stands
        // without an option before it.
        std::string option;
        for (const auto& o : kOptions)
            if (parsed.parse.field == o[0]) option = std::string(o[1]) + ": ";
        throw UsageError("the stores would refuse the job: " + option + parsed.parse.message);
    }
    return payload;
}

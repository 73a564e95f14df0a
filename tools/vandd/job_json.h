// SPDX-License-Identifier: MIT
// A job as a JSON object, the form both the HTTP API and the chain's broker
// take: every member known and of its type, or the job is refused naming the
// member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service.h"

namespace vandd {

constexpr size_t kMaxJobTargets = 1024;

struct JobParse {
    bool ok = false;
    JobRequest request;
    // When !ok: "bad_request", "bad_field", "unknown_field" or "missing_field",
    // the member ("" for the whole), and the reason in words.
    std::string code, field, message;
};

// body: any JSON value; not an object is refused.
JobParse parseJobJson(const nlohmann::json& body);

// The checks every form of a job shares once its members are in place.
JobParse finishJob(JobRequest request);

JobParse refuseJob(const std::string& code, const std::string& field, const std::string& message);

// Strict base64 (RFC 4648, padded); false for anything else.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace vandd

// SPDX-License-Identifier: MIT
// A job as the API takes it: a JSON object whose every member is known and
// of its type, or a price file as the body with its targets in the query.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "reply.h"
#include "service.h"

namespace vandd::http {

struct JobBody {
    bool ok = false;
    JobRequest request;
    Reply error;   // when !ok: 400 naming the member
};

// body: a parsed JSON value (any type; not an object is refused).
JobBody jobFromJson(const nlohmann::json& body);

// A text/plain (vandctl's lines) or text/csv body; query holds targets
// (comma-separated), and optionally kind, op, start and deadline.
JobBody jobFromFile(const std::string& body, bool csv, const std::multimap<std::string, std::string>& query);

}  // namespace vandd::http

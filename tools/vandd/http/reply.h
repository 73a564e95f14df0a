// SPDX-License-Identifier: MIT
// What a handler hands back: a status and a body, JSON unless it says
// otherwise. Errors are always {"error": {"code": ..., "message": ...}}.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vandd::http {

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

inline Reply jsonReply(int status, const nlohmann::json& value) {
    Reply reply;
    reply.status = status;
    // Text from a scale or a file need not be UTF-8: replaced, not thrown.
    reply.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return reply;
}

inline Reply errorReply(int status, const std::string& code, const std::string& message) {
    return jsonReply(status, {{"error", {{"code", code}, {"message", message}}}});
}

}  // namespace vandd::http

// SPDX-License-Identifier: MIT
#include "router.h"

#include <algorithm>

namespace vandd::http {
namespace {

// Literal segments must be equal, case included. On false, params may hold part of a match;
// dispatch reads it only after true.
bool Matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             std::vector<std::string>& params) {
    if (pattern.size() != path.size()) return false;
    params.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{}") {
            // "/api/v1/jobs/" ends in an empty segment, which must not pass as a job id.
            if (path[i].empty()) return false;
            params.push_back(path[i]);
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Drops one leading slash and keeps empty segments: "/a//b/" gives a, "", b, "". Patterns and
// request paths both go through here, so they compare segment by segment.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> segments;
    size_t at = path.empty() || path[0] != '/' ? 0 : 1;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        segments.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return segments;
}

void Router::add(const std::string& method, const std::string& pattern, std::vector<std::string> query,
                 Handler handler) {
    routes_.push_back({method, splitPath(pattern), std::move(query), std::move(handler)});
}

// Routes are tried in the order they were added, and the first that fits path and method answers.
// A path that fits under another method only adds to allow, since a later route may still take it.
Reply Router::dispatch(const httplib::Request& request) const {
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    std::vector<std::string> path = splitPath(request.path);
    std::vector<std::string> params;
    std::string allow;
    for (const Route& route : routes_) {
        if (!Matches(route.segments, path, params)) continue;
        if (route.method != method) {
            // PUT on /api/v1/jobs collects "POST, GET, HEAD".
            allow += (allow.empty() ? "" : ", ") + route.method;
            if (route.method == "GET") allow += ", HEAD";
            continue;
        }
        httplib::Params query;
        size_t mark = request.target.find('?');
        if (mark != std::string::npos) httplib::detail::parse_query_text(request.target.substr(mark + 1), query);
        for (const auto& [name, value] : query) {
            (void)value;
            // Only names are checked. A known name given twice passes, so handlers that need it
            // once must check count().
            if (std::find(route.query.begin(), route.query.end(), name) == route.query.end()) {
                std::string takes;
                for (const auto& q : route.query) takes += (takes.empty() ? "" : ", ") + q;
                return errorReply(400, "unknown_parameter",
                                  "unknown query parameter \"" + name + "\"" +
                                      (takes.empty() ? " (this route takes none)" : " (this route takes " + takes + ")"));
            }
        }
        // Call holds a reference to request, so a handler must not keep it after returning.
        return route.handler(Call{request, params, std::move(query)});
    }
    if (!allow.empty()) {
        Reply reply = errorReply(405, "method_not_allowed", request.method + " is not allowed here; allowed: " + allow);
        reply.headers.emplace_back("Allow", allow);
        return reply;
    }
    return errorReply(404, "not_found", "no such route: " + request.path);
}

}  // namespace vandd::http

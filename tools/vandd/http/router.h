// SPDX-License-Identifier: MIT
// The API's routes: a path of fixed segments and {} placeholders, per
// method. A path that no route has is 404; a path that another method has
// is 405 with Allow; a query parameter that the route does not take is 400.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "reply.h"

namespace vandd::http {

struct Call {
    const httplib::Request& request;
    std::vector<std::string> params;   // the {} segments, in order
    // The URL's query alone (httplib's own params also take in a form body).
    httplib::Params query;

    size_t count(const std::string& name) const { return query.count(name); }
    std::string value(const std::string& name) const {
        auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    }
};

using Handler = std::function<Reply(const Call&)>;

class Router {
public:
    // pattern: "/api/v1/jobs/{}"; query: the parameters the route takes.
    void add(const std::string& method, const std::string& pattern, std::vector<std::string> query, Handler handler);
    // HEAD is served as GET (httplib leaves the body out).
    Reply dispatch(const httplib::Request& request) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        std::vector<std::string> query;
        Handler handler;
    };
    std::vector<Route> routes_;
};

std::vector<std::string> splitPath(const std::string& path);

}  // namespace vandd::http

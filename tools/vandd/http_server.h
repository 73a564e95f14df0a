// SPDX-License-Identifier: MIT
// The HTTP API of the service: main() starts it on a Service and stops it on
// a signal. httplib stays inside the server's own sources.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "service.h"

namespace vandd {

// HttpOptions (listen, token file, TLS, body bound) is in service.h, where
// the configuration fills it; these are the server's own bounds.
struct HttpLimits {
    // A kept-alive connection holds its thread between requests: enough
    // threads for a crowd of dashboards; an idle one costs no CPU.
    size_t threads = 64;      // connections served at once
    size_t queued = 256;      // accepted connections waiting for a thread
    int timeoutSeconds = 10;  // reading a request, writing a response
};

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Reads or creates the token, binds the address and serves on a thread of
    // its own. False with error set when any of it fails; nothing then runs.
    // listen is HOST:PORT or [ADDRESS]:PORT; port 0 takes a free one.
    bool start(Service& service, const HttpOptions& options, std::string& error);
    bool start(Service& service, const HttpOptions& options, const HttpLimits& limits, std::string& error);
    // Ends the listener and the connections in hand; then wait() returns.
    void stop();
    void wait();

    int port() const;   // the bound port, once started
    bool tls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};


}  // namespace vandd

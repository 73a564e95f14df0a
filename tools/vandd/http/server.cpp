// SPDX-License-Identifier: MIT
// httplib's server set up for the API: bounded bodies, time-outs, a fixed
// pool, the token checked before a body is read, every error as JSON.
#include "http_server.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <sys/socket.h>

#include "bounded_pool.h"
#include "router.h"
#include "routes.h"
#include "token.h"
#include "web_assets.h"

namespace vandd {

using http::Reply;

struct HttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    http::Router router;
    std::string token;
    std::thread thread;
    std::mutex joining;   // wait() and stop() from different threads
    int port = 0;
    bool tls = false;
};

namespace {

bool ParseListen(const std::string& listen, std::string& host, int& port, std::string& error) {
    size_t colon = listen.rfind(':');
    error = "listen must be HOST:PORT or [ADDRESS]:PORT, not \"" + listen + "\"";
    if (colon == std::string::npos || colon == 0) return false;
    host = listen.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    std::string digits = listen.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    if (port > 65535) return false;
    error.clear();
    return true;
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.contentType.c_str());
}

// The page's own files need no token: they hold no data of the shop, and
// the page asks for the token before it calls the API.
bool SendWebAsset(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") return false;
    const WebAsset* asset = FindWebAsset(req.path);
    if (asset == nullptr) return false;
    res.status = 200;
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; base-uri 'none'; "
                   "frame-ancestors 'none'; form-action 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->contentType);
    return true;
}

const char* ErrorCode(int status) {
    switch (status) {
        case 400: return "bad_request";
        case 401: return "unauthorized";
        case 404: return "not_found";
        case 405: return "method_not_allowed";
        case 408: return "timeout";
        case 413: return "payload_too_large";
        case 414: return "uri_too_long";
        case 415: return "unsupported_media_type";
        case 416: return "bad_range";
        default: return status >= 500 ? "internal" : "http_error";
    }
}

bool MakeServer(const HttpOptions& options, std::unique_ptr<httplib::Server>& server, bool& tls, std::string& error) {
    tls = !options.tlsCert.empty() || !options.tlsKey.empty();
    if (!tls) {
        server = std::make_unique<httplib::Server>();
        return true;
    }
    if (options.tlsCert.empty() || options.tlsKey.empty()) {
        error = "HTTPS needs both a certificate (--tls-cert) and its key (--tls-key)";
        return false;
    }
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto secure = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!secure->is_valid()) {
        error = "cannot serve HTTPS with the certificate " + options.tlsCert + " and the key " + options.tlsKey +
                " (unreadable, not PEM, or not a pair)";
        return false;
    }
    server = std::move(secure);
    return true;
#else
    error = "this vandd was built without TLS support: --tls-cert and --tls-key cannot be used";
    return false;
#endif
}

void Configure(httplib::Server& server, const HttpOptions& options, const HttpLimits& limits,
               const http::Router& router, const std::string& token) {
    const time_t timeout = limits.timeoutSeconds > 0 ? limits.timeoutSeconds : 10;
    server.set_payload_max_length(options.maxBody);
    server.set_read_timeout(timeout, 0);
    server.set_write_timeout(timeout, 0);
    server.set_keep_alive_timeout(5);
    // A response goes out as headers and body: without this the body waits
    // for the client's delayed acknowledgement, 40 ms a request.
    server.set_tcp_nodelay(true);
    // A connection holds its thread while it is kept alive; after this many
    // requests it makes room for a client that waits.
    server.set_keep_alive_max_count(100);
    const size_t threads = limits.threads, queued = limits.queued;
    server.new_task_queue = [threads, queued] { return new http::BoundedPool(threads, queued); };
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    const http::Router* routes = &router;
    const std::string* secret = &token;
    // Before the body is read: a caller without the token costs no more
    // than its headers.
    server.set_pre_routing_handler([secret](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/healthz") return httplib::Server::HandlerResponse::Unhandled;
        if (SendWebAsset(req, res)) return httplib::Server::HandlerResponse::Handled;
        if (!req.has_header("Authorization")) {
            Send(res, http::errorReply(401, "unauthorized", "this needs an Authorization: Bearer TOKEN header"));
            res.set_header("WWW-Authenticate", "Bearer realm=\"vandd\"");
        } else if (!http::bearerMatches(req.get_header_value("Authorization"), *secret)) {
            Send(res, http::errorReply(401, "unauthorized", "the bearer token is not this service's"));
            res.set_header("WWW-Authenticate", "Bearer realm=\"vandd\", error=\"invalid_token\"");
        } else {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // The body was not read: the connection cannot carry another request.
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    auto route = [routes](const httplib::Request& req, httplib::Response& res) {
        try {
            Send(res, routes->dispatch(req));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vandd: http: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
            Send(res, http::errorReply(500, "internal", "the request failed inside the service"));
        } catch (...) {
            std::fprintf(stderr, "vandd: http: %s %s: failed\n", req.method.c_str(), req.path.c_str());
            Send(res, http::errorReply(500, "internal", "the request failed inside the service"));
        }
    };
    server.Get(".*", route);
    server.Post(".*", route);
    server.Put(".*", route);
    server.Patch(".*", route);
    server.Delete(".*", route);
    server.Options(".*", route);
    // What httplib answers itself (an unparsable request, a body too large, a
    // method it does not route) gets the API's error body too.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = res.status == 413 ? "the request body is larger than this service takes"
                                                : "the request cannot be served (HTTP " + std::to_string(res.status) + ")";
        Send(res, http::errorReply(res.status, ErrorCode(res.status), message));
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Send(res, http::errorReply(500, "internal", "the request failed inside the service"));
    });
}

}  // namespace

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(Service& service, const HttpOptions& options, std::string& error) {
    return start(service, options, HttpLimits{}, error);
}

bool HttpServer::start(Service& service, const HttpOptions& options, const HttpLimits& limits, std::string& error) {
    if (impl_->server) {
        error = "the HTTP server is already started";
        return false;
    }
    std::string host;
    int port = 0;
    if (!ParseListen(options.listen, host, port, error)) return false;
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    if (!MakeServer(options, server, tls, error)) return false;
    bool created = false;
    std::string token;
    if (!http::loadOrCreateToken(options.tokenFile, token, created, error)) return false;
    if (created) std::fprintf(stderr, "vandd: created the API token in %s (mode 0600)\n", options.tokenFile.c_str());

    auto impl = std::make_unique<Impl>();
    impl->token = std::move(token);
    impl->tls = tls;
    http::addRoutes(impl->router, service);
    Configure(*server, options, limits, impl->router, impl->token);
    // httplib listens with a backlog of a few connections: a crowd of
    // clients connecting at once would have its SYNs dropped and retried a
    // second later. The listening socket is taken here to listen again with
    // the system's backlog.
    int listening = -1;
    server->set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    errno = 0;
    int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        error = "cannot listen on " + options.listen + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    server->set_socket_options(httplib::default_socket_options);
    impl->port = bound;
    httplib::Server* s = server.get();
    impl->server = std::move(server);
    impl->thread = std::thread([s] { s->listen_after_bind(); });
    // stop() is a no-op until the loop runs: wait for it here, briefly.
    for (int i = 0; i < 5000 && !s->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_ = std::move(impl);
    std::fprintf(stderr, "vandd: serving the API on %s://%s:%d\n", tls ? "https" : "http", host.c_str(), bound);
    return true;
}

void HttpServer::stop() {
    if (impl_->server) impl_->server->stop();
    wait();
}

void HttpServer::wait() {
    std::lock_guard<std::mutex> lock(impl_->joining);
    if (impl_->thread.joinable()) impl_->thread.join();
}

int HttpServer::port() const { return impl_->port; }

bool HttpServer::tls() const { return impl_->tls; }

}  // namespace vandd

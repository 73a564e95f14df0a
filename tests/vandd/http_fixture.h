// SPDX-License-Identifier: MIT
// The API server on a free port of 127.0.0.1 with a token file of its own,
// and a client that sends the token or not.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <iterator>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "http_server.h"

// Runs the API server in the test's own process on loopback, with a temporary folder for its token
// file. Start sets the listen address and, when the caller names none, the token path, then starts
// the server and reads the token back. Client sends that token by default and takes the server's
// port, so it is called after Start has succeeded.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandd_http.XXXXXX").string();
        // mkdtemp rewrites the X's in place, hence the string's own buffer; on failure path_ stays
        // empty and the destructor removes nothing.
        if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ApiServer {
public:
    // Starts on service; false (with why) when it does not.
    bool Start(vandd::Service& service, vandd::HttpOptions options, std::string& error,
               const vandd::HttpLimits& limits = {}) {
        if (options.tokenFile.empty()) options.tokenFile = dir_.path() + "/token";
        // Replaces whatever address the caller set; port 0 lets the system pick a free one.
        options.listen = "127.0.0.1:0";
        if (!server_.start(service, options, limits, error)) return false;
        tokenFile_ = options.tokenFile;
        token_ = ReadAll(tokenFile_);
        while (!token_.empty() && (token_.back() == '\n' || token_.back() == '\r')) token_.pop_back();
        return true;
    }
    void Stop() { server_.stop(); }

    // A client that sends the token (or the given Authorization header).
    std::unique_ptr<httplib::Client> Client(const std::string& authorization = "") const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
        client->set_connection_timeout(5, 0);
        client->set_read_timeout(30, 0);
        client->set_write_timeout(30, 0);
        // A given value replaces the whole header, scheme included, so a test can send a wrong
        // one.
        client->set_default_headers({{"Authorization", authorization.empty() ? "Bearer " + token_ : authorization}});
        return client;
    }
    std::unique_ptr<httplib::Client> ClientWithoutToken() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
        client->set_read_timeout(30, 0);
        return client;
    }

    const std::string& token() const { return token_; }
    const std::string& tokenFile() const { return tokenFile_; }
    const std::string& dir() const { return dir_.path(); }
    int port() const { return server_.port(); }

private:
    // Declared before server_ and so destroyed after it: the folder outlives the server.
    TempDir dir_;
    vandd::HttpServer server_;
    std::string token_, tokenFile_;
};

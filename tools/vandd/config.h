// SPDX-License-Identifier: MIT
// The service's configuration, from a TOML file. Every setting but the
// scales has a default; a key the service does not know is refused, so that
// a misspelt one is not silently ignored. The scale password is never part
// of the file: password_file names a file holding it, password_env an
// environment variable.
#pragma once

#include <string>
#include <vector>

#include "link_url.h"

namespace vandd {

struct ScaleConfig {
    std::string name;
    std::string link;   // as written
    LinkUrl url;
    int number = 1;
    char mode = 'S';
    std::vector<std::string> groups;
};

// [chain]: the broker a chain's head office publishes its jobs on. Off when
// host is empty. The broker password is never part of the file either.
struct ChainConfig {
    std::string host;
    int port = 1883;
    std::string caFile, certFile, keyFile;   // TLS when ca_file is set
    std::string username, passwordFile;
    std::string chain, store;                // the ids in the topics
    std::string clientId;                    // default "vandd-CHAIN-STORE"
    int keepaliveS = 30;
    bool enabled() const { return !host.empty(); }
};

struct Config {
    std::string path;
    // [service]
    std::string listen = "127.0.0.1:8411";
    std::string dataDir = "/var/lib/vandd";
    std::string tokenFile;                 // default DATA/token
    std::string passwordFile, passwordEnv;
    std::string tlsCert, tlsKey;
    size_t maxBody = 4u << 20;             // bytes of a request body
    // [jobs]
    int retryMinS = 5;                     // the first wait after a link failure, doubled each time
    int retryMaxS = 300;                   // the longest wait
    int deadlineS = 24 * 3600;             // a job's deadline when it names none
    int timeoutMs = 1000;                  // one exchange's time-out
    int retries = 1;                       // repeats after a time-out
    // [status]
    int probeIntervalS = 30;
    // [verify]
    std::string verifyAt;                  // "HH:MM" local time, daily; empty: never
    std::vector<std::string> verifyTargets;  // default every scale
    int verifyFirst = 1, verifyLast = 999; // the range a scheduled verify reads
    // [hot_folder]
    std::string defaultGroup;              // empty: every scale
    size_t maxFileSize = 8u << 20;
    int rescanS = 2;
    // [totals]
    int totalsFirst = 0, totalsLast = 99;

    ChainConfig chain;

    std::vector<ScaleConfig> scales;

    const ScaleConfig* scale(const std::string& name) const;
};

// false with error "FILE:LINE: reason" (or "FILE: reason").
bool LoadConfig(const std::string& path, Config& config, std::string& error);

// The password from password_file or password_env; empty when neither is
// set. false with error when the one named is missing or not six digits.
bool LoadPassword(const Config& config, std::string& password, std::string& error);

}  // namespace vandd

// SPDX-License-Identifier: MIT
// vandd: the shop's scale service. In the foreground, logging to stderr; it
// stops on SIGTERM or SIGINT once the line in flight on each link is
// recorded.
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <string>
#include <thread>

#include "config.h"
#include "daemon.h"
#include "log.h"
#include "vand.h"

#include "http_server.h"
#include "store_link.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_signalled{false};
std::mutex g_stopLock;
std::condition_variable g_stopped;

// The signals are taken by one thread; every other thread has them blocked.
void WaitForSignal(sigset_t set) {
    int got = 0;
    sigwait(&set, &got);
    if (g_stop.load()) return;
    g_signalled.store(true);
    vandd::Log(std::string("signal ") + (got == SIGTERM ? "TERM" : "INT") + ": stopping");
    // Notified under the lock: main may see the flag, return and destroy
    // the condition variable as soon as the lock is free.
    std::lock_guard<std::mutex> hold(g_stopLock);
    g_stop.store(true);
    g_stopped.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath, checkPath;
    bool version = false;
    CLI::App app{"vandd: keeps the shop's scales' prices right, from a hot folder and an HTTP API", "vandd"};
    app.add_option("--config", configPath, "the configuration file (TOML), e.g. /etc/vandd/vandd.toml");
    app.add_option("--check-config", checkPath, "check the configuration file and exit: 0 good, 2 not");
    app.add_flag("--version", version, "print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (version) {
        std::printf("vandd %s (libvand %s)\n", VANDD_VERSION, vand_version());
        return 0;
    }
    if (!checkPath.empty()) {
        vandd::Config c;
        std::string error, password;
        if (!vandd::LoadConfig(checkPath, c, error) || !vandd::LoadPassword(c, password, error)) {
            std::fprintf(stderr, "vandd: %s\n", error.c_str());
            return 2;
        }
        std::printf("%s: good: %zu scales\n", checkPath.c_str(), c.scales.size());
        return 0;
    }
    if (configPath.empty()) {
        std::fprintf(stderr, "vandd: give --config FILE (or --check-config FILE)\n");
        return 2;
    }
    vandd::Config config;
    std::string error, password;
    if (!vandd::LoadConfig(configPath, config, error) || !vandd::LoadPassword(config, password, error)) {
        std::fprintf(stderr, "vandd: %s\n", error.c_str());
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A scale's UDP port that refuses is reported by the library; a peer
    // that goes away never kills the service.
    signal(SIGPIPE, SIG_IGN);
    std::thread signals(WaitForSignal, set);
    int status = 0;
    try {
        vandd::Daemon daemon(config, password);
        password.assign(password.size(), '\0');
        daemon.start();
        std::unique_ptr<vandd::chain::StoreLink> chain;
        if (config.chain.enabled()) {
            chain = std::make_unique<vandd::chain::StoreLink>(daemon);
            chain->start();
        }
        vandd::HttpOptions http;
        http.listen = config.listen;
        http.tokenFile = config.tokenFile;
        http.tlsCert = config.tlsCert;
        http.tlsKey = config.tlsKey;
        http.maxBody = config.maxBody;
        vandd::HttpServer server;
        std::string why;
        bool serving = server.start(daemon, http, why);
        if (!serving) {
            vandd::Log("http: " + why);
            status = 2;
            std::lock_guard<std::mutex> hold(g_stopLock);
            g_stop.store(true);
        }
        {
            std::unique_lock<std::mutex> hold(g_stopLock);
            g_stopped.wait(hold, [] { return g_stop.load(); });
        }
        if (serving) server.stop();
        if (chain) chain->stop();
        daemon.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandd: %s\n", e.what());
        status = 1;
    }
    // The signal thread ends before the globals it uses do.
    if (!g_signalled.load()) {
        g_stop.store(true);
        pthread_kill(signals.native_handle(), SIGTERM);
    }
    signals.join();
    return status;
}

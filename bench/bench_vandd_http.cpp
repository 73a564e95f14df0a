// SPDX-License-Identifier: MIT
// GET /api/v1/scales as a back office's dashboards ask it: 50 clients at
// once, each on its own kept-alive connection, first with the service idle,
// then while a 500-line price job goes to 64 simulated scales (replies 2 ms
// late). Prints the latency figures of each phase; not a test.
//
//     bench_vandd_http [CLIENTS] [SCALES] [LINES] [SERVER_THREADS]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"
#include "daemon.h"
#include "http_server.h"
#include "vandsim/fleet.h"

namespace {

using Clock = std::chrono::steady_clock;

// The outcome of one phase, or of one client within it. Only replies with status 200 leave a
// latency; everything else just raises the failure count, so the percentiles and the request rate
// describe successful requests alone.
struct Figures {
    std::vector<double> ms;
    size_t failed = 0;
};

// Sorts the caller's vector in place and picks the nearest rank. With five values, p = 0.90 gives
// 0.9 * 4 + 0.5 = 4.1, so index 4, the largest.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

void Print(const char* phase, Figures& f, double seconds) {
    // These calls must come before the printf: they leave f.ms sorted, which makes its last
    // element the maximum.
    const double p50 = Percentile(f.ms, 0.50), p90 = Percentile(f.ms, 0.90), p99 = Percentile(f.ms, 0.99);
    std::printf("%-28s %7zu requests %5zu failed %8.0f req/s  p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n",
                phase, f.ms.size(), f.failed, static_cast<double>(f.ms.size()) / seconds, p50, p90, p99,
                f.ms.empty() ? 0.0 : f.ms.back());
}

// Clients GET path until done() says so; every latency in milliseconds.
Figures Hammer(int port, const std::string& token, int clients, const std::function<bool()>& done) {
    // Each client thread gathers its own figures and takes the lock once, after its loop, so the
    // clients do not hold each other up while measuring. All of them call done at the same time,
    // so it must be fit for concurrent use.
    Figures all;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            client.set_default_headers({{"Authorization", "Bearer " + token}});
            Figures mine;
            // Asked only between requests: one already under way is completed, so a phase can
            // outlast the moment done turns true.
            while (!done()) {
                auto start = Clock::now();
                auto res = client.Get("/api/v1/scales");
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                // The missing result is tested first, since without a reply there is no status to
                // read.
                if (!res || res->status != 200) ++mine.failed;
                else mine.ms.push_back(ms);
            }
            std::lock_guard<std::mutex> hold(lock);
            all.ms.insert(all.ms.end(), mine.ms.begin(), mine.ms.end());
            all.failed += mine.failed;
        });
    }
    // The threads refer to locals of this function, so all must end before it returns.
    for (auto& t : threads) t.join();
    return all;
}

}  // namespace

// The fleet starts first because its ports go into the configuration, then the daemon, then the
// server that is handed the daemon. The idle phase runs before the job is submitted.
int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const unsigned scales = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 64;
    const unsigned lines = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 500;
    vandd::HttpLimits limits;
    if (argc > 4) limits.threads = static_cast<size_t>(std::atoi(argv[4]));

    // The process number keeps runs at the same time apart.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_vandd_http." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    vandsim::FleetConfig fleetConfig;
    fleetConfig.count = scales;
    // The same number as in the scale entries written below.
    fleetConfig.scales = {5};
    fleetConfig.replyDelayMs = 2;
    vandsim::Fleet fleet(fleetConfig);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");

    const std::string toml = (dir / "vandd.toml").string();
    {
        // The enclosing block closes the stream, so the text is on file before LoadConfig reads
        // it.
        std::ofstream out(toml);
        out << "[service]\ndata_dir = \"" << (dir / "data").string() << "\"\n";
        // Every scale joins the group shop, the target the job names later.
        for (unsigned k = 0; k < scales; ++k)
            out << "[[scale]]\nname = \"s" << k + 1 << "\"\nlink = \"udp://127.0.0.1:" << ports[k]
                << "\"\nnumber = 5\ngroups = [\"shop\"]\n";
    }
    vandd::Config config;
    std::string error, password;
    if (!vandd::LoadConfig(toml, config, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    auto daemon = std::make_unique<vandd::Daemon>(config, password);
    daemon->start();
    vandd::HttpServer server;
    vandd::HttpOptions options;
    // Port 0 lets the system choose a free port; clients ask server.port() for it.
    options.listen = "127.0.0.1:0";
    options.tokenFile = (dir / "token").string();
    if (!server.start(*daemon, options, limits, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    std::string token;
    // The bench does not write this file itself, so it is read only once the server has started.
    // getline drops the line end, which must not reach the header.
    std::getline(std::ifstream(options.tokenFile), token);

    // Idle: the same clients for two seconds with no job.
    const auto idleEnd = Clock::now() + std::chrono::seconds(2);
    Figures idle = Hammer(server.port(), token, clients, [&] { return Clock::now() >= idleEnd; });

    std::string text;
    char line[128];
    for (unsigned r = 1; r <= lines; ++r) {
        // For r = 1 the name is "ITEM 1" padded to 24 characters, followed by 001001 05 00000101.
        std::snprintf(line, sizeof line, "S 05 %06u 1 1 %-24s %06u 05 %08u 2 1 1 1\r\n", r,
                      ("ITEM " + std::to_string(r)).c_str(), 1000 + r, 100 + r);
        text += line;
    }
    httplib::Client submitter("127.0.0.1", server.port());
    submitter.set_default_headers({{"Authorization", "Bearer " + token}});
    auto submitted = submitter.Post("/api/v1/jobs?targets=shop", text, "text/plain");
    if (!submitted || submitted->status != 201) {
        std::fprintf(stderr, "bench: the job was not taken: %s\n", submitted ? submitted->body.c_str() : "no reply");
        return 1;
    }
    const int64_t id = nlohmann::json::parse(submitted->body).at("id").get<int64_t>();
    // The clock starts once the job is accepted, so the submission is not counted.
    const auto jobStart = Clock::now();
    // Set by the watching thread and read by every client, hence atomic.
    std::atomic<bool> ended{false};
    // Asks the daemon directly rather than over HTTP, so the polling adds no requests to those
    // measured. The end is noticed up to about 20 ms late.
    std::thread watch([&] {
        while (!ended) {
            std::optional<vandd::JobView> job = daemon->job(id);
            if (job && !job->ended.empty()) ended = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Figures busy = Hammer(server.port(), token, clients, [&] { return ended.load(); });
    watch.join();
    const double jobSeconds = std::chrono::duration<double>(Clock::now() - jobStart).count();
    std::optional<vandd::JobView> job = daemon->job(id);
    size_t done = 0, sent = 0;
    for (const vandd::TargetView& t : job->scales) {
        // The comparison adds 1 or 0.
        done += t.state == "done";
        sent += t.linesSent;
    }

    std::printf("GET /api/v1/scales, %d clients, %zu server threads, %u scales, a %u-line job (replies 2 ms late)\n",
                clients, limits.threads, scales, lines);
    Print("idle", idle, 2.0);
    Print("while the job runs", busy, jobSeconds);
    std::printf("the job: %.2f s, %zu of %zu scales done, %zu lines acknowledged\n", jobSeconds, done,
                job->scales.size(), sent);
    // The server goes first because it was started on the daemon, and the daemon before the scales
    // it talks to. The directory is removed last, when its users are gone.
    server.stop();
    daemon->stop();
    daemon.reset();
    fleet.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}

// SPDX-License-Identifier: MIT
// Many clients at once while a job runs: every answer whole and right, none
// refused, and the job's own progress unharmed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_fixture.h"
#include "http_service.h"

namespace {

using nlohmann::json;

// One job is submitted through the API, then the clients read five paths in turn while it runs.
// Each whole answer raises good, and any other answer leaves a line in its client's faults. Once
// the clients are joined, the job's final state is checked scale by scale.
TEST(VanddHttpConcurrent, EightClientsOfFiftyRequestsWhileAJobRuns) {
    // 100 lines to each scale, each reply 20 ms late: the job runs for
    // seconds, the requests take a fraction of that.
    HttpBackend backend(100, 20);
    // Declared after backend, so it is destroyed first, while the backend that supplied its
    // service still exists.
    ApiServer api;
    std::string error;
    ASSERT_TRUE(backend.Start(error)) << error;
    vandd::HttpLimits limits;
    // Fewer threads than clients: connections take turns.
    limits.threads = 4;
    ASSERT_TRUE(api.Start(backend.service(), {}, error, limits)) << error;

    auto submitted = api.Client()->Post(
        "/api/v1/jobs", json{{"kind", "write"}, {"targets", {backend.groupName()}}, {"text", backend.priceText()}}.dump(),
        "application/json");
    ASSERT_TRUE(submitted);
    ASSERT_EQ(submitted->status, 201) << submitted->body;
    const int64_t id = json::parse(submitted->body).at("id").get<int64_t>();
    const std::string paths[] = {"/api/v1/scales", "/api/v1/jobs/" + std::to_string(id), "/metrics",
                                 "/api/v1/scales/" + backend.scaleName(0), "/api/v1/jobs"};

    constexpr int kClients = 8, kRequests = 50;
    std::atomic<int> good{0}, sawRunning{0};
    // One string per client, sized before the threads start: each thread appends to its own
    // element, so no lock is needed.
    std::vector<std::string> faults(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            auto client = api.Client();
            // Even clients reuse a connection and odd ones open a new one per request, so both
            // kinds compete for the four threads.
            client->set_keep_alive(c % 2 == 0);
            for (int r = 0; r < kRequests; ++r) {
                // Clients start at different paths: client 3 asks paths[3], paths[4], paths[0] and
                // so on, reaching each path ten times in fifty requests.
                const std::string& path = paths[(c + r) % 5];
                auto res = client->Get(path);
                if (!res) {
                    faults[c] += path + ": " + httplib::to_string(res.error()) + "\n";
                    continue;
                }
                // Parsing with exceptions off yields a discarded value for bad JSON. An exception
                // leaving the thread's function would end the whole test program.
                bool whole = res->status == 200 && (path == "/metrics"
                                                        ? res->body.find("vandd_scales_online ") != std::string::npos
                                                        : !json::parse(res->body, nullptr, false).is_discarded());
                // The body is parsed again here with exceptions on, so whole has to be tested
                // first.
                if (path == "/api/v1/jobs/" + std::to_string(id) && whole) {
                    const json job = json::parse(res->body);
                    whole = job.value("id", int64_t{0}) == id;
                    if (job.value("state", "") == "running") ++sawRunning;
                }
                if (whole) ++good;
                else faults[c] += path + ": " + std::to_string(res->status) + " " + res->body.substr(0, 200) + "\n";
            }
        });
    }
    // faults is read without a lock below, which is sound only after every writer has been joined.
    for (auto& t : clients) t.join();
    for (int c = 0; c < kClients; ++c) EXPECT_TRUE(faults[c].empty()) << "client " << c << ":\n" << faults[c];
    EXPECT_EQ(good.load(), kClients * kRequests);
    // Without an answer that shows the job running, the counts above would say nothing about
    // requests served during a job.
    EXPECT_GT(sawRunning.load(), 0) << "the job was not running while the clients asked";

    backend.Settle();
    auto shown = api.Client()->Get("/api/v1/jobs/" + std::to_string(id));
    ASSERT_TRUE(shown);
    const json job = json::parse(shown->body);
    EXPECT_EQ(job.at("scales").size(), backend.targetsOfGroup());
    for (const json& target : job.at("scales")) {
        EXPECT_EQ(target.value("state", ""), "done") << target.dump();
        EXPECT_EQ(target.value("lines_sent", 0), 100) << target.dump();
    }
}

}  // namespace

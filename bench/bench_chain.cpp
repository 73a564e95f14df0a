// SPDX-License-Identifier: MIT
// A chain on one mosquitto broker: 50 stores, each the vandd program over 8
// simulated scales that answer after 2 ms, and a head office. One job of
// 500 PLU lines for one store alone, then the same size of job for every
// store, in the same run: the time from publishing until every store has
// reported done (goal: every store at most 1.5 times one store). Beside it
// the broker's and the daemons' processor time and resident memory, from
// /proc, the messages the head office heard and their sizes. Alternating
// rounds; the best of each counts. BENCH_STORES and BENCH_SCALES change the
// chain's size, BENCH_REPLY_MS the scales' reply time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_prices.h"
#include "bench_process.h"
#include "mqtt_client.h"
#include "support/free_port.h"
#include "vandsim/fleet.h"

namespace {

using bench::CpuSeconds;
using bench::Spawn;
using bench::StatusKb;

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr unsigned kLines = 500;
constexpr int kRounds = 3;
unsigned kStores = 50, kScales = 8, kReplyMs = 2;





std::string JobPayload(const std::string& id, unsigned round) {
    return json{{"v", 1}, {"id", id}, {"kind", "write"}, {"targets", {"shop"}}, {"text", bench::PluText(kLines, round)}}
        .dump();
}

// The head office: when each store's report on a job says done.
class HeadOffice {
public:
    explicit HeadOffice(uint16_t port) {
        vandd::chain::MqttOptions o;
        o.host = "127.0.0.1";
        o.port = port;
        o.clientId = "bench-head-office";
        o.cleanSession = true;
        o.subscriptions = {"vandd/v1/bench/stores/+/jobs/+/status", "vandd/v1/bench/stores/+/online"};
        client_ = std::make_unique<vandd::chain::MqttClient>(
            o, [this](const std::string& topic, const std::string& payload) { heard(topic, payload); });
        client_->start();
    }
    void publish(const std::string& topic, const std::string& payload) { client_->publish(topic, payload, 1, false); }
    size_t done(const std::string& id) {
        std::lock_guard<std::mutex> hold(lock_);
        return done_[id].size();
    }
    // Stores that have reported the job at all: it reached them and is stored.
    size_t taken(const std::string& id) {
        std::lock_guard<std::mutex> hold(lock_);
        return taken_[id].size();
    }
    size_t online() {
        std::lock_guard<std::mutex> hold(lock_);
        return online_.size();
    }
    // Reports heard on a job, and their bytes.
    std::pair<size_t, size_t> reports(const std::string& id) {
        std::lock_guard<std::mutex> hold(lock_);
        return {reports_[id], bytes_[id]};
    }

private:
    void heard(const std::string& topic, const std::string& payload) {
        const json r = json::parse(payload, nullptr, false);
        if (!r.is_object()) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (topic.size() > 7 && topic.compare(topic.size() - 7, 7, "/online") == 0) {
            if (r.value("state", "") == "online") online_.insert(r.value("store", ""));
            return;
        }
        const std::string id = r.value("id", "");
        ++reports_[id];
        bytes_[id] += payload.size();
        taken_[id].insert(r.value("store", ""));
        if (r.value("state", "") == "done") done_[id].insert(r.value("store", ""));
    }
    std::mutex lock_;
    std::map<std::string, std::set<std::string>> done_, taken_;
    std::set<std::string> online_;
    std::map<std::string, size_t> reports_, bytes_;
    std::unique_ptr<vandd::chain::MqttClient> client_;
};

// Waits until the job is done in count stores; the seconds it took, and
// *taken those until every one had reported it taken.
double Until(HeadOffice& hq, const std::string& id, size_t count, Clock::time_point t0, double* taken = nullptr) {
    while (hq.done(id) < count && Clock::now() - t0 < std::chrono::minutes(5)) {
        if (taken != nullptr && *taken == 0 && hq.taken(id) >= count)
            *taken = std::chrono::duration<double>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (hq.done(id) < count) std::fprintf(stderr, "%s: only %zu of %zu stores done\n", id.c_str(), hq.done(id), count);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const char* n = std::getenv("BENCH_STORES")) kStores = static_cast<unsigned>(std::atoi(n));
    if (const char* n = std::getenv("BENCH_SCALES")) kScales = static_cast<unsigned>(std::atoi(n));
    if (const char* n = std::getenv("BENCH_REPLY_MS")) kReplyMs = static_cast<unsigned>(std::atoi(n));
    char scratch[] = "/tmp/bench-chain.XXXXXX";
    const std::string dir = mkdtemp(scratch);
    const uint16_t port = FreePort();
    std::ofstream(dir + "/mosquitto.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                                           << "persistence false\nmax_queued_messages 10000\n";
    const pid_t broker = Spawn({MOSQUITTO_PATH, "-c", dir + "/mosquitto.conf"}, dir + "/mosquitto.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Before the scales' sockets: libmosquitto's loop selects, and so wants
    // a descriptor below 1024.
    auto office = std::make_unique<HeadOffice>(port);
    HeadOffice& hq = *office;
    std::vector<std::unique_ptr<vandsim::Fleet>> fleets;
    std::vector<pid_t> stores;
    for (unsigned s = 0; s < kStores; ++s) {
        vandsim::FleetConfig fc;
        fc.count = kScales;
        fc.scales = {1};
        fc.replyDelayMs = kReplyMs;
        fleets.push_back(std::make_unique<vandsim::Fleet>(fc));
        const std::vector<uint16_t> ports = fleets.back()->start("127.0.0.1");
        const std::string name = "s" + std::to_string(s), data = dir + "/" + name;
        std::string config = "[service]\ndata_dir = \"" + data +
                             "\"\nlisten = \"127.0.0.1:0\"\n[jobs]\ntimeout_ms = 1000\nretries = 0\n"
                             "[status]\nprobe_interval = 30\n[chain]\nhost = \"127.0.0.1\"\nport = " +
                             std::to_string(port) + "\nchain = \"bench\"\nstore = \"" + name + "\"\n";
        for (unsigned k = 0; k < kScales; ++k)
            config += "[[scale]]\nname = \"k" + std::to_string(k) + "\"\nlink = \"udp://127.0.0.1:" +
                      std::to_string(ports[k]) + "\"\nnumber = 1\ngroups = [\"shop\"]\n";
        std::ofstream(data + ".toml") << config;
        stores.push_back(Spawn({VANDD_PATH, "--config", data + ".toml"}, data + ".log"));
    }
    const auto t0 = Clock::now();
    while (hq.online() < kStores && Clock::now() - t0 < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("%zu of %u stores online after %.2f s\n", hq.online(), kStores,
                std::chrono::duration<double>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // their first probes
    long idleKb = 0;
    for (pid_t p : stores) idleKb = std::max(idleKb, StatusKb(p, "VmRSS:"));
    const long brokerIdleKb = StatusKb(broker, "VmRSS:");

    double bestOne = 1e9, bestAll = 1e9, bestTaken = 1e9, brokerCpu = 0, storesCpu = 0, benchCpu = 0;
    size_t jobBytes = 0, reports = 0, reportBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string one = "one-" + std::to_string(round), all = "all-" + std::to_string(round);
        auto t = Clock::now();
        hq.publish("vandd/v1/bench/stores/s0/jobs", JobPayload(one, round * 2));
        const double oneS = Until(hq, one, 1, t);
        bestOne = std::min(bestOne, oneS);

        const std::string payload = JobPayload(all, round * 2 + 1);
        jobBytes = payload.size();
        const double b0 = CpuSeconds(broker), m0 = CpuSeconds(getpid());
        double s0 = 0;
        for (pid_t p : stores) s0 += CpuSeconds(p);
        t = Clock::now();
        hq.publish("vandd/v1/bench/jobs/all", payload);
        double takenS = 0;
        const double allS = Until(hq, all, kStores, t, &takenS);
        bestTaken = std::min(bestTaken, takenS);
        // The last reports still in flight are a few; what a store sends after done is none.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        brokerCpu = CpuSeconds(broker) - b0;
        benchCpu = CpuSeconds(getpid()) - m0;
        storesCpu = -s0;
        for (pid_t p : stores) storesCpu += CpuSeconds(p);
        std::tie(reports, reportBytes) = hq.reports(all);
        bestAll = std::min(bestAll, allS);
        std::printf("round %d: one store %.3f s, %u stores %.3f s (every store had taken it after %.3f s)\n", round + 1,
                    oneS, kStores, allS, takenS);
    }
    long peakKb = 0, sumKb = 0;
    for (pid_t p : stores) {
        const long kb = StatusKb(p, "VmHWM:");
        peakKb = std::max(peakKb, kb);
        sumKb += kb;
    }
    std::printf("%u lines to %u stores x %u scales (%u ms replies): one store %.3f s, every store %.3f s: %.2fx\n",
                kLines, kStores, kScales, kReplyMs, bestOne, bestAll, bestAll / bestOne);
    std::printf("the job reached and was stored by every store within %.3f s\n", bestTaken);
    std::printf("the job %zu bytes; %zu reports heard on it, %zu bytes (%.1f a store)\n", jobBytes, reports,
                reportBytes, static_cast<double>(reports) / kStores);
    std::printf("the last job for every store: broker %.2f s of processor, the vandds %.2f s (%.3f s a store), "
                "the simulated scales %.2f s\n",
                brokerCpu, storesCpu, storesCpu / kStores, benchCpu);
    std::printf("resident memory: broker idle %ld kB, peak %ld kB; a vandd idle up to %ld kB, peak up to %ld kB, "
                "mean peak %ld kB\n",
                brokerIdleKb, StatusKb(broker, "VmHWM:"), idleKb, peakKb, sumKb / static_cast<long>(kStores));
    office.reset();
    for (pid_t p : stores) kill(p, SIGTERM);
    for (pid_t p : stores) waitpid(p, nullptr, 0);
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    for (auto& f : fleets) f->stop();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

// SPDX-License-Identifier: MIT
// Stores of a chain as they run in shops, each the vandd program over its
// own simulated scales, on a real mosquitto that keeps its sessions on disk:
// store daemons killed mid-job, the broker restarted mid-job, the broker
// over TLS. Every scale ends with each job once; no report claims what the
// scales lack; a store's retained link state follows it, down to its last
// will when it dies.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "db.h"
#include "head_office.h"
#include "mosquitto_broker.h"

namespace vandd_test {
namespace {

constexpr unsigned kLines = 30, kScalesPerStore = 2;
const char kAll[] = "vandd/v1/north/jobs/all";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// One store: the vandd program over its own scales, which stay in this
// process while the program is killed and started again.
class StoreProcess {
public:
    StoreProcess(const std::string& dir, const std::string& name, uint16_t broker, const std::string& chain = "")
        : name_(name), data_(dir + "/" + name), log_(dir + "/" + name + ".log"), config_(dir + "/" + name + ".toml") {
        vandsim::FleetConfig fc;
        fc.count = kScalesPerStore;
        fc.scales = {kScale};
        // Slow enough that a job is under way for a while.
        fc.replyDelayMs = 10;
        fleet_ = std::make_unique<vandsim::Fleet>(fc);
        std::string text = ConfigText(data_, fleet_->start("127.0.0.1"),
                                      "[chain]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker) +
                                          "\nchain = \"north\"\nstore = \"" + name + "\"\n" + chain);
        text.replace(0, std::string("[service]\n").size(), "[service]\nlisten = \"127.0.0.1:0\"\n");
        std::ofstream(config_) << text;
        start();
    }
    ~StoreProcess() { stop(SIGTERM); }
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(fd, 2);
            execl(VANDD_PATH, "vandd", "--config", config_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
    }
    // The wait status.
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    bool alive() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }
    bool logged(const std::string& text) const { return ReadAll(log_).find(text) != std::string::npos; }
    const std::string& name() const { return name_; }
    const std::string& log() const { return log_; }
    vandsim::Fleet& fleet() { return *fleet_; }
    std::string db() const { return data_ + "/vandd.db"; }

private:
    std::string name_, data_, log_, config_;
    std::unique_ptr<vandsim::Fleet> fleet_;
    pid_t pid_ = -1;
};

// A job: kLines prices, line i of record first + i at price + i.
struct PriceJob {
    std::string id;
    unsigned first, price;
    std::string payload() const {
        std::string text;
        for (unsigned i = 0; i < kLines; ++i) text += PluLine(kScale, first + i, price + i) + "\r\n";
        return json{{"v", 1}, {"id", id}, {"kind", "write"}, {"targets", {"shop"}}, {"text", text}}.dump();
    }
    // Whether the scale holds the first count lines.
    bool on(vandsim::Fleet& fleet, unsigned scale, unsigned count) const {
        for (unsigned i = 0; i < count; ++i)
            if (fleet.engine(scale).record(kScale, kPluFile, first + i) !=
                Service::Stored(PluLine(kScale, first + i, price + i)))
                return false;
        return true;
    }
};

// Holds every report against the scales as it comes: a scale reported done
// holds the whole job; one that has sent n lines holds the first n.
class Claims {
public:
    void add(StoreProcess& store) { stores_[store.name()] = &store; }
    void add(const PriceJob& job) { jobs_[job.id] = job; }
    void check(const std::string& topic, const std::string& payload) {
        const std::string prefix = "vandd/v1/north/stores/";
        if (topic.compare(0, prefix.size(), prefix) != 0 || topic.size() < 7 ||
            topic.compare(topic.size() - 7, 7, "/status") != 0)
            return;
        const json r = json::parse(payload, nullptr, false);
        if (!r.is_object() || !r.contains("scales")) return;
        const auto store = stores_.find(r.value("store", ""));
        const auto job = jobs_.find(r.value("id", ""));
        if (store == stores_.end() || job == jobs_.end()) return;
        for (const json& s : r["scales"]) {
            const unsigned scale = static_cast<unsigned>(std::stoul(s.value("scale", "s0").substr(1)));
            const unsigned sent = s.value("state", "") == "done" ? kLines : s.value("lines_sent", 0u);
            EXPECT_TRUE(job->second.on(store->second->fleet(), scale, sent))
                << store->first << " claims " << sent << " lines of " << job->first << " on " << s.dump();
            ++checked;
        }
    }
    std::atomic<int> checked{0};

private:
    // Filled before the head office listens.
    std::map<std::string, StoreProcess*> stores_;
    std::map<std::string, PriceJob> jobs_;
};

// Each job once in the store's database, done on every scale with every line.
void ExpectOnce(StoreProcess& store, const PriceJob& job) {
    vandd::Db d;
    d.open(store.db());
    vandd::Stmt jobs(d, "SELECT count(*) FROM jobs WHERE publisher_id = ?");
    jobs.bind(1, job.id);
    ASSERT_TRUE(jobs.step());
    EXPECT_EQ(jobs.integer(0), 1) << store.name() << " " << job.id;
    vandd::Stmt done(d,
                     "SELECT count(*) FROM targets t JOIN jobs j ON j.id = t.job_id "
                     "WHERE j.publisher_id = ? AND t.state = 'done' AND t.lines_sent = ?");
    done.bind(1, job.id).bind(2, int64_t{kLines});
    ASSERT_TRUE(done.step());
    EXPECT_EQ(done.integer(0), kScalesPerStore) << store.name() << " " << job.id;
    for (unsigned k = 0; k < kScalesPerStore; ++k)
        EXPECT_TRUE(job.on(store.fleet(), k, kLines)) << store.name() << " scale " << k << " " << job.id;
}

std::vector<std::unique_ptr<StoreProcess>> Stores(const std::string& dir, uint16_t broker, unsigned count) {
    std::vector<std::unique_ptr<StoreProcess>> stores;
    for (unsigned i = 0; i < count; ++i)
        stores.push_back(std::make_unique<StoreProcess>(dir, "s" + std::to_string(i), broker));
    return stores;
}

// A broker that keeps its state on disk, COUNT store processes on it, and a
// head office that holds every report of the JOBS against the scales.
struct WatchedChain {
    WatchedChain(const std::string& dir, unsigned count, std::initializer_list<PriceJob> jobs)
        : broker(dir, "allow_anonymous true\n", true), stores(Stores(dir, broker.port(), count)) {
        for (auto& s : stores) claims.add(*s);
        for (const PriceJob& j : jobs) claims.add(j);
        hq = std::make_unique<HeadOffice>(broker.port(), "", "", std::vector<std::string>{"vandd/v1/north/#"},
                                          [this](const std::string& t, const std::string& p) { claims.check(t, p); });
    }
    // Every store has said it is online.
    bool online() {
        for (auto& s : stores)
            if (!WaitFor([&] { return hq->online(s->name()) == "online"; })) {
                ADD_FAILURE() << s->name() << " is not online";
                return false;
            }
        return true;
    }
    Broker broker;
    std::vector<std::unique_ptr<StoreProcess>> stores;
    Claims claims;
    std::unique_ptr<HeadOffice> hq;
};

TEST(ChainFaults, StoresKilledMidJobResumeItOnceAndTheirLastWillMarksThemOffline) {
    const PriceJob a{"kill-a", 100, 300}, b{"kill-b", 200, 500};
    WatchedChain chain(Scratch("chain-kill"), 4, {a, b});
    ASSERT_TRUE(chain.online());
    auto& stores = chain.stores;
    HeadOffice& hq = *chain.hq;

    hq.publish(kAll, a.payload());
    // Three die as their first scale has taken the first line: the job is
    // stored and under way.
    for (unsigned i = 0; i < 3; ++i) {
        StoreProcess& s = *stores[i];
        ASSERT_TRUE(WaitFor([&] { return a.on(s.fleet(), 0, 1); })) << s.name();
        s.stop(SIGKILL);
    }
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(WaitFor([&] { return hq.online(stores[i]->name()) == "offline/lost"; })) << stores[i]->name();
    // The next job while they are away: their sessions keep it.
    hq.publish(kAll, b.payload());
    EXPECT_TRUE(WaitFor([&] { return hq.reported("s3", b.id, "done"); }));
    for (unsigned i = 0; i < 3; ++i) stores[i]->start();
    for (auto& s : stores)
        for (const PriceJob* job : {&a, &b})
            EXPECT_TRUE(WaitFor([&] { return hq.reported(s->name(), job->id, "done"); })) << s->name() << " " << job->id;
    for (auto& s : stores) {
        EXPECT_EQ(hq.online(s->name()), "online");
        const int status = s->stop(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s->name() << " " << status;
        EXPECT_TRUE(WaitFor([&] { return hq.online(s->name()) == "offline/stopped"; })) << s->name();
        ExpectOnce(*s, a);
        ExpectOnce(*s, b);
    }
    EXPECT_GT(chain.claims.checked.load(), 0);
}

TEST(ChainFaults, TheBrokerRestartedMidJobKeepsSessionsAndTheJobCompletes) {
    const PriceJob a{"restart-a", 100, 300}, b{"restart-b", 200, 500};
    WatchedChain chain(Scratch("chain-broker-restart"), 2, {a, b});
    ASSERT_TRUE(chain.online());
    auto& stores = chain.stores;
    HeadOffice& hq = *chain.hq;
    Broker& broker = chain.broker;
    // s1 is away: the job waits for it in its session, which must outlive the broker's restart.
    stores[1]->stop(SIGKILL);
    hq.publish(kAll, a.payload());
    ASSERT_TRUE(WaitFor([&] { return a.on(stores[0]->fleet(), 0, 1); }));
    broker.stop();
    broker.start();
    stores[1]->start();
    for (auto& s : stores) EXPECT_TRUE(WaitFor([&] { return hq.reported(s->name(), a.id, "done"); })) << s->name();
    // The subscriptions hold after the restart.
    hq.publish(kAll, b.payload());
    for (auto& s : stores) {
        EXPECT_TRUE(WaitFor([&] { return hq.reported(s->name(), b.id, "done"); })) << s->name();
        EXPECT_EQ(hq.online(s->name()), "online");
        s->stop(SIGTERM);
        ExpectOnce(*s, a);
        ExpectOnce(*s, b);
    }
    EXPECT_TRUE(stores[0]->logged("chain: the link to the broker dropped"));
    EXPECT_GT(chain.claims.checked.load(), 0);
}

// A job left waiting for scales that do not answer: the store's report on
// it is gone from the broker while the store is down, and the store that
// starts again and resumes the job says so at once, no scale having ended.
TEST(ChainFaults, AStoreStartedAgainReportsTheJobsItResumed) {
    const std::string dir = Scratch("chain-resumed");
    Broker broker(dir, "allow_anonymous true\n", true);
    StoreProcess store(dir, "s0", broker.port());
    HeadOffice hq(broker.port());
    ASSERT_TRUE(WaitFor([&] { return hq.online("s0") == "online"; }));
    store.fleet().stop();
    const PriceJob job{"resumed", 100, 300};
    const std::string topic = "vandd/v1/north/stores/s0/jobs/resumed/status";
    hq.publish(kAll, job.payload());
    ASSERT_TRUE(WaitFor([&] { return hq.last(topic).is_object(); }));
    store.stop(SIGKILL);
    hq.clear(topic);
    ASSERT_TRUE(WaitFor([&] { return !hq.last(topic).is_object(); }));
    store.start();
    ASSERT_TRUE(WaitFor([&] { return hq.last(topic).is_object(); }));
    const json report = hq.last(topic);
    EXPECT_EQ(report["id"], job.id);
    ASSERT_EQ(report["scales"].size(), kScalesPerStore);
    for (const json& s : report["scales"]) EXPECT_NE(s["state"], "done") << s.dump();
}

// A CA, a server certificate signed by it for 127.0.0.1 and a client one.
void MakeCa(const std::string& dir, const std::string& ca) {
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::ofstream(dir + "/server.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string p = dir + "/" + ca;
    const std::string commands[] = {
        "openssl req -x509" + key + "-days 1 -subj /CN=" + ca + " -keyout " + p + "-ca.key -out " + p + "-ca.pem",
        "openssl req" + key + "-subj /CN=127.0.0.1 -keyout " + p + "-server.key -out " + p + "-server.csr",
        "openssl x509 -req -days 1 -in " + p + "-server.csr -CA " + p + "-ca.pem -CAkey " + p +
            "-ca.key -CAcreateserial -extfile " + dir + "/server.ext -out " + p + "-server.pem",
        "openssl req" + key + "-subj /CN=store -keyout " + p + "-client.key -out " + p + "-client.csr",
        "openssl x509 -req -days 1 -in " + p + "-client.csr -CA " + p + "-ca.pem -CAkey " + p +
            "-ca.key -CAcreateserial -out " + p + "-client.pem",
    };
    for (const std::string& c : commands) ASSERT_EQ(std::system((c + " >/dev/null 2>&1").c_str()), 0) << c;
}

void Copy(const std::string& from, const std::string& to) { std::ofstream(to) << ReadAll(from); }

// The head office on a plain listener; the stores on a TLS one that asks
// for a client certificate. The broker first shows a certificate of another
// CA: the store says why it is refused, lives on and keeps trying, and
// joins once the broker shows the right one.
TEST(ChainFaults, OverTlsAStoreRefusesABrokerItsCaDidNotSignAndKeepsTrying) {
    const std::string dir = Scratch("chain-tls");
    MakeCa(dir, "north");
    MakeCa(dir, "other");
    Copy(dir + "/other-server.pem", dir + "/server.pem");
    Copy(dir + "/other-server.key", dir + "/server.key");
    const uint16_t tls = FreePort();
    Broker broker(dir, "allow_anonymous true\nlistener " + std::to_string(tls) + " 127.0.0.1\ncafile " + dir +
                           "/north-ca.pem\ncertfile " + dir + "/server.pem\nkeyfile " + dir +
                           "/server.key\nrequire_certificate true\n");
    HeadOffice hq(broker.port());
    const std::string client = "cert_file = \"" + dir + "/north-client.pem\"\nkey_file = \"" + dir + "/north-client.key\"\n";
    StoreProcess store(dir, "s0", tls, "ca_file = \"" + dir + "/north-ca.pem\"\n" + client);
    const std::string refused = "certificate verify failed";
    EXPECT_TRUE(WaitFor([&] { return store.logged(refused); })) << store.log();
    EXPECT_TRUE(store.alive());

    broker.stop();
    Copy(dir + "/north-server.pem", dir + "/server.pem");
    Copy(dir + "/north-server.key", dir + "/server.key");
    broker.start();
    ASSERT_TRUE(WaitFor([&] { return hq.online("s0") == "online"; })) << store.log();
    const PriceJob job{"tls-1", 100, 300};
    hq.publish(kAll, job.payload());
    EXPECT_TRUE(WaitFor([&] { return hq.reported("s0", job.id, "done"); }));
    for (unsigned k = 0; k < kScalesPerStore; ++k) EXPECT_TRUE(job.on(store.fleet(), k, kLines)) << k;

    // A store that trusts only the other CA: refused, said, alive.
    StoreProcess stray(dir, "s1", tls, "ca_file = \"" + dir + "/other-ca.pem\"\n" + client);
    EXPECT_TRUE(WaitFor([&] { return stray.logged(refused); })) << stray.log();
    EXPECT_TRUE(stray.alive());
    EXPECT_EQ(hq.online("s1"), "");
}

}  // namespace
}  // namespace vandd_test

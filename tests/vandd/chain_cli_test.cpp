// SPDX-License-Identifier: MIT
// The head office's vandctl, run as a program, against stores of a chain in
// this process on a real mosquitto: what chain publish sends reaches every
// scale, and chain status tells what the scales hold, silent and failed
// stores included, in its table, its JSON and its exit status.
#include <sys/wait.h>

#include <atomic>

#include "chain_store_fixture.h"
#include "head_office.h"
#include "mqtt_client.h"

namespace vandd_test {
namespace {

using nlohmann::json;

// Each test hands vandctl a command line through Vandctl and judges the Ran that comes back: exit
// status, standard output and standard error. All tests but the last start a Broker of their own
// in a scratch directory, which also holds the captured output and the price files. Where real
// stores take part, PriceFile and ExpectAgrees must be given the same first record and price, as
// the expected records are computed again from those two numbers.
struct Ran {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as empty text, so a missing output shows up in the caller's
// checks rather than here.
std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// vandctl with these arguments (shell words), its output and exit status.
Ran Vandctl(const std::string& dir, const std::string& args) {
    // Both names are the same for every run in a directory, so each run overwrites the last one's
    // output; runs that share a directory must follow one another.
    const std::string out = dir + "/vandctl.out", err = dir + "/vandctl.err";
    // The arguments reach the shell unquoted and are split there, so a caller has to quote a word
    // that holds a space, as 'no rth' is further down.
    const int rc = std::system((std::string(VANDCTL_PATH) + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
    Ran r;
    // std::system gives a wait status, not an exit status. Anything but a normal exit becomes -1,
    // which no exit status can equal, so it fails every comparison.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = FileText(out);
    r.err = FileText(err);
    return r;
}

// The chain name has to match the north in the topics that the tests below subscribe to and
// publish on.
std::string BrokerArgs(uint16_t port) { return "--broker 127.0.0.1:" + std::to_string(port) + " --chain north"; }

// Three price lines from record first on, at price and up.
std::string PriceFile(const std::string& dir, unsigned first, unsigned price) {
    // Only the first record is in the name: two files in one directory with the same first but
    // other prices would overwrite each other.
    const std::string path = dir + "/prices-" + std::to_string(first) + ".txt";
    std::ofstream f(path, std::ios::binary);
    // With first 10 and price 300 this writes records 10, 11 and 12 at 300, 301 and 302. The
    // stream closes on return, so the text is on disk before vandctl reads it.
    for (unsigned i = 0; i < 3; ++i) f << PluLine(kScale, first + i, price + i) << "\r\n";
    return path;
}

// What status says of each scale of the store, held against the scale's own records.
void ExpectAgrees(const json& store, vandsim::Fleet& fleet, unsigned first, unsigned price) {
    SCOPED_TRACE(store.dump().substr(0, 200));
    EXPECT_EQ(store["state"], "done");
    const json& scales = store["report"]["scales"];
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(scales.size(), fleet.size());
    for (const json& s : scales) {
        EXPECT_EQ(s["state"], "done");
        EXPECT_EQ(s["lines_sent"], 3);
        // The number in the name picks the simulated scale, so the order of scales in the report
        // does not matter.
        const unsigned k = static_cast<unsigned>(std::stoul(s["scale"].get<std::string>().substr(1)));   // "s0", "s1"
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(fleet.engine(k).record(kScale, kPluFile, first + i), Service::Stored(PluLine(kScale, first + i, price + i)))
                << "scale " << k << " record " << first + i;
    }
}

TEST(ChainCli, AJobPublishedToTwentyStoresReachesEveryScaleAndStatusAgrees) {
    const std::string dir = Scratch("chain-cli-twenty");
    Broker broker(dir);
    std::vector<std::unique_ptr<vandsim::Fleet>> fleets;
    std::vector<std::unique_ptr<ChainStore>> stores;
    // Each store gets a reference to its fleet. The fleets sit behind unique_ptr, so they stay
    // where they are as the vector grows, and being declared first they outlive the stores.
    for (int i = 0; i < 20; ++i) {
        fleets.push_back(ChainScales(2));
        stores.push_back(std::make_unique<ChainStore>(dir, "st" + std::to_string(i), broker.port(), *fleets.back()));
    }
    const std::string prices = PriceFile(dir, 10, 300);
    const Ran published =
        Vandctl(dir, "chain publish " + BrokerArgs(broker.port()) + " --all --targets shop --file " + prices);
    ASSERT_EQ(published.status, 0) << published.err;
    // No --id was given, so the id has to come from the first line of vandctl's output.
    const std::string id = published.out.substr(0, published.out.find('\n'));
    ASSERT_FALSE(id.empty());

    const Ran waited = Vandctl(dir, "chain status " + BrokerArgs(broker.port()) + " --wait 60 --json " + id);
    EXPECT_EQ(waited.status, 0) << waited.out << waited.err;
    // With exceptions off, bad JSON gives a discarded value, which is no object; the next check
    // then fails and shows the raw output instead of the test ending in a throw.
    const json report = json::parse(waited.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << waited.out;
    EXPECT_EQ(report["everywhere"], true);
    EXPECT_EQ(report["counts"]["done"], 20);
    ASSERT_EQ(report["stores"].size(), 20u);
    for (const json& store : report["stores"]) {
        // "st7" gives 7, so a store is matched to its fleet by name, not by its place in the list.
        // The number comes from the program's output, hence the bound check before it is used as
        // an index.
        const unsigned i = static_cast<unsigned>(std::stoul(store["store"].get<std::string>().substr(2)));
        ASSERT_LT(i, fleets.size());
        ExpectAgrees(store, *fleets[i], 10, 300);
    }

    // Once done, the reports the stores left on the broker say so by themselves.
    const Ran table = Vandctl(dir, "chain status " + BrokerArgs(broker.port()) + " " + id);
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("job " + id + ": 20 done, 0 waiting, 0 failed, 0 silent, of 20 stores"), std::string::npos)
        << table.out;
}

TEST(ChainCli, StatusTellsASilentStoreAndAFailedJobApartFromDone) {
    const std::string dir = Scratch("chain-cli-silent");
    Broker broker(dir);
    auto aFleet = ChainScales(1), bFleet = ChainScales(1), goneFleet = ChainScales(1);
    {
        // A store of the chain that went down: its scales are on the broker, it is not.
        std::atomic<int> heard{0};
        vandd::chain::MqttOptions o;
        o.host = "127.0.0.1";
        o.port = broker.port();
        o.clientId = "watcher";
        o.cleanSession = true;
        // The topic on which the store that is about to go down announces its scales.
        o.subscriptions = {"vandd/v1/north/stores/gone/scales"};
        vandd::chain::MqttClient watcher(o, [&](const std::string&, const std::string&) { ++heard; });
        watcher.start();
        ChainStore gone(dir, "gone", broker.port(), *goneFleet);
        // The store may go only once its announcement has come back through the broker. Leaving
        // the block earlier could take it down unannounced, and status would then have no silent
        // store to tell of.
        ASSERT_TRUE(WaitFor([&] { return heard.load() > 0; }));
    }
    ChainStore a(dir, "a", broker.port(), *aFleet), b(dir, "b", broker.port(), *bFleet);
    const std::string prices = PriceFile(dir, 20, 500);
    const std::string args = BrokerArgs(broker.port());
    ASSERT_EQ(Vandctl(dir, "chain publish " + args + " --all --targets shop --id j-1 --file " + prices).status, 0);
    // The wait names a and b alone, since gone has no store running and could never be done.
    const Ran live = Vandctl(dir, "chain status " + args + " --stores a,b --wait 60 j-1");
    ASSERT_EQ(live.status, 0) << live.out << live.err;

    const Ran all = Vandctl(dir, "chain status " + args + " --json j-1");
    // 7 stands for a job that is not everywhere though nothing failed: a silent store here, a
    // running one in the large chain below. A failed store gives 8.
    EXPECT_EQ(all.status, 7) << all.out << all.err;
    const json j = json::parse(all.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << all.out;
    EXPECT_EQ(j["everywhere"], false);
    // The whole object is compared, so a missing or additional count fails too.
    EXPECT_EQ(j["counts"], json({{"done", 2}, {"waiting", 0}, {"failed", 0}, {"silent", 1}}));
    for (const json& s : j["stores"]) EXPECT_EQ(s["state"], s["store"] == "gone" ? "silent" : "done") << s.dump();
    // Relies on a being listed first; the loop above checks only the states.
    ExpectAgrees(j["stores"][0], *aFleet, 20, 500);
    const Ran table = Vandctl(dir, "chain status " + args + " j-1");
    EXPECT_EQ(table.status, 7);
    EXPECT_NE(table.out.find("gone   silent"), std::string::npos) << table.out;

    // Every store refuses a job for a scale it lacks; a refusal is final, and a failure.
    ASSERT_EQ(Vandctl(dir, "chain publish " + args + " --stores a,b --targets till --id j-2 --file " + prices).status, 0);
    const Ran failed = Vandctl(dir, "chain status " + args + " --stores a,b --wait 60 j-2");
    EXPECT_EQ(failed.status, 8) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("refused: unknown_scale"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("0 done, 0 waiting, 2 failed, 0 silent, of 2 stores"), std::string::npos) << failed.out;
}

// More stores than the broker queues messages for one client (mosquitto:
// 1000): every store's retained reports reach chain status, and the one
// store still under way keeps the job from being everywhere.
TEST(ChainCli, StatusHearsEveryStoreOfALargeChain) {
    const std::string dir = Scratch("chain-cli-large");
    Broker broker(dir);
    // One client speaks for all the stores here; no ChainStore runs, so what status tells can come
    // only from these messages.
    HeadOffice hq(broker.port());
    constexpr int kStores = 1100;
    // Each store takes two messages, so a batch of 100 stores is 200. The waiting publish falls on
    // i = 99, 199 and so on to 1099; the test for the last store matters only if kStores stops
    // being a multiple of 100.
    for (int i = 0; i < kStores; ++i) {
        const std::string store = "st" + std::to_string(i), topic = "vandd/v1/north/stores/" + store;
        hq.send(topic + "/scales", json{{"v", 1}, {"store", store}, {"scales", json::array()}}.dump(), true);
        const std::string report = json{{"v", 1}, {"id", "big"}, {"store", store}, {"job", 1}, {"kind", "write"},
                                        {"state", i == kStores - 1 ? "running" : "done"}, {"scales", json::array()}}
                                       .dump();
        // In batches the head office's own queue takes whole: the broker has
        // a batch once the head office hears its last message.
        if (i % 100 == 99 || i == kStores - 1)
            hq.publish(topic + "/jobs/big/status", report, true);
        else
            hq.send(topic + "/jobs/big/status", report, true);
    }
    const Ran all = Vandctl(dir, "chain status " + BrokerArgs(broker.port()) + " --json big");
    EXPECT_EQ(all.status, 7) << all.err;
    const json j = json::parse(all.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << all.out.substr(0, 400);
    // The last store reports running, which counts as waiting: 1099 done and 1 waiting make up the
    // 1100.
    EXPECT_EQ(j["counts"], json({{"done", kStores - 1}, {"waiting", 1}, {"failed", 0}, {"silent", 0}}));
    EXPECT_EQ(j["everywhere"], false);
}

// The broker decides who publishes what: its refusal is vandctl's exit status 5.
TEST(ChainCli, TheBrokersRefusalIsToldAndItsExitStatus) {
    const std::string dir = Scratch("chain-cli-refused");
    const std::string passwd = dir + "/passwd";
    // -c creates the password file and would replace an existing one, so only the first call has
    // it; the second adds its user to the file.
    ASSERT_EQ(std::system(("mosquitto_passwd -c -b '" + passwd + "' hq pw-hq && mosquitto_passwd -b '" + passwd +
                           "' s1 pw-s1").c_str()),
              0);
    Broker broker(dir, "allow_anonymous false\npassword_file " + passwd + "\nacl_file " VANDD_ACL_EXAMPLE "\n");
    // Each file ends in a newline, which must not count as part of the password if the first case
    // is to be let in.
    for (const char* user : {"hq", "s1"}) std::ofstream(dir + "/" + user + ".pw") << "pw-" << user << "\n";
    std::ofstream(dir + "/wrong.pw") << "guess\n";
    const std::string prices = PriceFile(dir, 1, 1);
    const std::string publish = "chain publish " + BrokerArgs(broker.port()) + " --targets shop --file " + prices;
    struct Case {
        std::string login, to;
        int status;
        std::string says;
    };
    // A wrong login and a forbidden topic both end in 5; only the message tells a refused
    // connection from a refused job. In the last case the login itself is good.
    const Case cases[] = {
        {"--username hq --password-file " + dir + "/hq.pw", "--all", 0, "acknowledged"},
        {"--username hq --password-file " + dir + "/wrong.pw", "--all", 5, "refused the connection"},
        {"", "--all", 5, "refused the connection"},
        // A store's own credentials publish no jobs.
        {"--username s1 --password-file " + dir + "/s1.pw", "--stores s1", 5, "refused the job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login + " " + c.to);
        const Ran r = Vandctl(dir, publish + " " + c.login + " " + c.to);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Standard output must be empty exactly when the run fails, so a script reading the id
        // from it never takes an error for one.
        EXPECT_EQ(r.out.empty(), c.status != 0) << r.out;
    }
}

// TLS to the broker: the broker's CA makes the link, another CA or none does not.
TEST(ChainCli, PublishesOverTlsTrustingTheGivenCaAlone) {
    const std::string dir = Scratch("chain-cli-tls");
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string made =
        "cd '" + dir + "' && openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2 -subj /CN=ca" +
        " && openssl req -x509" + key + " -keyout other.key -out other.pem -days 2 -subj /CN=other" +
        " && openssl req" + key + " -keyout broker.key -out broker.csr -subj /CN=127.0.0.1" +
        " && printf 'subjectAltName=IP:127.0.0.1\\n' >san && openssl x509 -req -in broker.csr -CA ca.pem" +
        " -CAkey ca.key -CAcreateserial -out broker.pem -days 2 -extfile san";
    // The parentheses send the output of the whole chain of commands to one log, shown if a step
    // fails.
    ASSERT_EQ(std::system(("(" + made + ") >'" + dir + "/openssl.log' 2>&1").c_str()), 0) << FileText(dir + "/openssl.log");
    Broker broker(dir, "allow_anonymous true\ncafile " + dir + "/ca.pem\ncertfile " + dir + "/broker.pem\nkeyfile " +
                           dir + "/broker.key\n");
    const std::string publish = "chain publish " + BrokerArgs(broker.port()) + " --all --targets shop --file " +
                                PriceFile(dir, 1, 1);
    struct Case {
        std::string tls;
        int status;
        std::string says;
    };
    // A link that cannot be made is 3, unlike the 5 of a broker that answers and refuses. Without
    // a CA file the client is told that the broker may want TLS.
    const Case cases[] = {
        {"--ca-file " + dir + "/ca.pem", 0, "acknowledged"},
        {"--ca-file " + dir + "/other.pem", 3, "TLS"},
        {"", 3, "before letting the client in (does it want TLS?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tls);
        const Ran r = Vandctl(dir, publish + " " + c.tls);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Mistakes of the command line: told, exit status 2, nothing published; a
// broker that is not there: 3.
TEST(ChainCli, ArgumentErrorsAndAMissingBrokerAreToldWithTheirExitStatus) {
    const std::string dir = Scratch("chain-cli-args");
    const std::string prices = PriceFile(dir, 1, 1);
    // No broker is started, so an argument error that slipped through would end in 3 at the
    // connection, not in the 2 expected.
    const std::string nowhere = "--broker 127.0.0.1:" + std::to_string(FreePort()) + " --chain north";
    const std::string job = " --targets shop --file " + prices;
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    // The names with /, + and # are refused because they become levels of MQTT topics, where those
    // characters separate levels or act as wildcards. Port 99999 is above the highest, 65535. The
    // last two command lines are well formed and get as far as connecting, hence 3.
    const Case cases[] = {
        {"chain publish --chain north --all" + job, 2, "--broker"},
        {"chain publish " + nowhere + job, 2, "--stores S1,S2,... or --all"},
        {"chain publish " + nowhere + " --stores a --all" + job, 2, "not both"},
        {"chain publish " + nowhere + " --stores a/b" + job, 2, "--stores: 'a/b'"},
        {"chain publish " + nowhere + " --stores a,b,a" + job, 2, "named twice"},
        {"chain publish " + nowhere + " --all --id a+b" + job, 2, "--id: 'a+b'"},
        {"chain publish " + nowhere + " --all --targets shop --file " + dir + "/none.txt", 2, "cannot read"},
        {"chain publish " + nowhere + " --all --kind paint" + job, 2, "--kind"},
        {"chain publish " + nowhere + " --all --deadline tomorrow" + job, 2, "--deadline"},
        {"chain publish " + nowhere + " --all --password secret" + job, 2, "--password"},
        {"chain publish " + nowhere + " --all --ca-file ca.pem --cert-file c.pem" + job, 2, "--key-file"},
        {"chain publish --broker 127.0.0.1:99999 --chain north --all" + job, 2, "--broker"},
        {"chain publish --broker 127.0.0.1 --chain 'no rth' --all" + job, 2, "--chain"},
        {"chain status " + nowhere + " 'a#b'", 2, "JOB"},
        {"chain status " + nowhere + " --wait -1 j", 2, "--wait"},
        {"chain status " + nowhere, 2, "JOB"},
        {"chain " + nowhere, 2, "subcommand"},
        {"chain publish " + nowhere + " --all" + job, 3, "cannot connect to the broker"},
        {"chain status " + nowhere + " j", 3, "cannot connect to the broker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran r = Vandctl(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace vandd_test

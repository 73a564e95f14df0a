// SPDX-License-Identifier: MIT
// Stores of a chain, each a vandd in this process over its own simulated
// scales, on a real mosquitto: what the head office publishes reaches every
// scale once, an offline store catches up, a bad job is refused aloud.
#include "chain_store_fixture.h"
#include "head_office.h"

namespace vandd_test {
namespace {

using nlohmann::json;

// One store, whose jobs are bounded small enough for a test to pass the bound.
struct Store : ChainStore {
    Store(const std::string& dir, const std::string& name, uint16_t broker, vandsim::Fleet& fleet,
          const std::string& credentials = "")
        : ChainStore(dir, name, broker, fleet, credentials, 4096) {}
};

std::string Job(const std::string& id, unsigned first, unsigned price) {
    std::string text;
    for (unsigned i = 0; i < 3; ++i) text += PluLine(kScale, first + i, price + i) + "\r\n";
    return json{{"v", 1}, {"id", id}, {"kind", "write"}, {"targets", {"shop"}}, {"text", text}}.dump();
}

void ExpectPrices(vandsim::Fleet& fleet, unsigned first, unsigned price) {
    for (unsigned k = 0; k < fleet.size(); ++k)
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(fleet.engine(k).record(kScale, kPluFile, first + i), Service::Stored(PluLine(kScale, first + i, price + i)))
                << "scale " << k << " record " << first + i;
}

const char kAll[] = "vandd/v1/north/jobs/all";

TEST(Chain, AJobPublishedTwiceReachesEveryScaleOfEveryStoreOnce) {
    const std::string dir = Scratch("chain-all");
    Broker broker(dir);
    HeadOffice hq(broker.port());
    std::vector<std::unique_ptr<vandsim::Fleet>> fleets;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < 3; ++i) {
        fleets.push_back(ChainScales(2));
        stores.push_back(std::make_unique<Store>(dir, "s" + std::to_string(i), broker.port(), *fleets.back()));
    }
    hq.publish(kAll, Job("prices-1", 10, 300));
    hq.publish(kAll, Job("prices-1", 10, 300));   // a publisher's retry
    // One store alone: its own topic.
    hq.publish("vandd/v1/north/stores/s1/jobs", Job("prices-2", 20, 500));
    for (int i = 0; i < 3; ++i) {
        const std::string name = "s" + std::to_string(i);
        EXPECT_TRUE(WaitFor([&] { return hq.reported(name, "prices-1", "done"); })) << name;
        ExpectPrices(*fleets[i], 10, 300);
    }
    EXPECT_TRUE(WaitFor([&] { return hq.reported("s1", "prices-2", "done"); }));
    ExpectPrices(*fleets[1], 20, 500);
    const json report = hq.last("vandd/v1/north/stores/s0/jobs/prices-1/status");
    ASSERT_EQ(report["scales"].size(), 2u);
    for (const json& s : report["scales"]) {
        EXPECT_EQ(s["state"], "done");
        EXPECT_EQ(s["lines_sent"], 3);
    }
    // A store takes its messages in order: once the next job is in, the
    // retry was handled, and it made no job of its own.
    hq.publish(kAll, Job("marker", 40, 100));
    for (int i = 0; i < 3; ++i) {
        const std::string name = "s" + std::to_string(i);
        EXPECT_TRUE(WaitFor([&] { return hq.reported(name, "marker", "done"); })) << name;
        EXPECT_EQ(stores[i]->daemon->jobs().size(), i == 1 ? 3u : 2u) << name;
    }
    const json scales = hq.last("vandd/v1/north/stores/s2/scales");
    ASSERT_TRUE(scales.is_object());
    EXPECT_EQ(scales["scales"].size(), 2u);
}

TEST(Chain, AStoreOfflineWhenTheJobIsPublishedGetsItWhenItComesBack) {
    const std::string dir = Scratch("chain-offline");
    Broker broker(dir);
    HeadOffice hq(broker.port());
    auto onFleet = ChainScales(2), laterFleet = ChainScales(2);
    Store on(dir, "on", broker.port(), *onFleet);
    // It has its session on the broker, then goes away.
    std::make_unique<Store>(dir, "later", broker.port(), *laterFleet).reset();
    hq.publish(kAll, Job("while-away", 30, 700));
    EXPECT_TRUE(WaitFor([&] { return hq.reported("on", "while-away", "done"); }));
    Store later(dir, "later", broker.port(), *laterFleet);
    EXPECT_TRUE(WaitFor([&] { return hq.reported("later", "while-away", "done"); }));
    ExpectPrices(*laterFleet, 30, 700);
    EXPECT_EQ(later.daemon->jobs().size(), 1u);
}

TEST(Chain, ABadJobIsRefusedOnTheStoresStatusTopicAndTheStoreGoesOn) {
    const std::string dir = Scratch("chain-bad");
    Broker broker(dir);
    HeadOffice hq(broker.port());
    auto fleet = ChainScales(1);
    Store store(dir, "s0", broker.port(), *fleet);
    const std::string status = "vandd/v1/north/stores/s0/status";
    struct Case {
        std::string payload;
        std::string topic;   // where the refusal is
        std::string code;
    };
    const Case cases[] = {
        {"{not json", status, "bad_request"},
        {"[1,2]", status, "bad_request"},
        {json{{"v", 1}, {"kind", "write"}, {"targets", {"shop"}}}.dump(), status, "missing_field"},
        {json{{"v", 1}, {"id", "a/b"}, {"kind", "write"}, {"targets", {"shop"}}}.dump(), status, "bad_field"},
        {json{{"v", 2}, {"id", "v2"}, {"kind", "write"}, {"targets", {"shop"}}}.dump(),
         "vandd/v1/north/stores/s0/jobs/v2/status", "bad_version"},
        // Not read at all: its id is not known.
        {json{{"v", 1}, {"id", "big"}, {"kind", "write"}, {"targets", {"shop"}}, {"text", std::string(5000, 'x')}}.dump(),
         status, "too_large"},
        {json{{"v", 1}, {"id", "odd"}, {"kind", "write"}, {"targets", {"shop"}}, {"colour", "red"}}.dump(),
         "vandd/v1/north/stores/s0/jobs/odd/status", "unknown_field"},
        {json{{"v", 1}, {"id", "local"}, {"kind", "verify"}, {"corrects_job", 1}}.dump(),
         "vandd/v1/north/stores/s0/jobs/local/status", "unknown_field"},
        {json{{"v", 1}, {"id", "nowhere"}, {"kind", "write"}, {"targets", {"till"}}, {"text", PluLine(1, 1, 1)}}.dump(),
         "vandd/v1/north/stores/s0/jobs/nowhere/status", "unknown_scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        const int before = hq.count(c.topic);
        hq.publish("vandd/v1/north/stores/s0/jobs", c.payload);
        ASSERT_TRUE(WaitFor([&] { return hq.count(c.topic) > before; }));
        const json r = hq.last(c.topic);
        EXPECT_EQ(r["state"], "rejected");
        EXPECT_EQ(r["error"]["code"], c.code);
    }
    EXPECT_TRUE(store.daemon->jobs().empty());
    hq.publish(kAll, Job("good", 50, 900));
    EXPECT_TRUE(WaitFor([&] { return hq.reported("s0", "good", "done"); }));
    ExpectPrices(*fleet, 50, 900);
}

// The sample access list of docs/, on a broker that lets in only the users
// of its password file.
TEST(Chain, AStoresCredentialsCannotWriteAnotherStoresReportsNorReadItsJobs) {
    const std::string dir = Scratch("chain-acl");
    const std::string passwd = dir + "/passwd";
    for (const char* user : {"hq", "s1", "s2"})
        ASSERT_EQ(std::system(("mosquitto_passwd -b " + std::string(std::ifstream(passwd) ? "" : "-c ") + "'" +
                               passwd + "' " + user + " pw-" + user)
                                  .c_str()),
                  0);
    Broker broker(dir, "allow_anonymous false\npassword_file " + passwd + "\nacl_file " VANDD_ACL_EXAMPLE "\n");
    HeadOffice hq(broker.port(), "hq", "pw-hq");
    std::ofstream(dir + "/s1-password") << "pw-s1\n";
    auto fleet = ChainScales(1);
    // The store's own jobs, reports and scales are allowed it.
    Store s1(dir, "s1", broker.port(), *fleet, "username = \"s1\"\npassword_file = \"" + dir + "/s1-password\"\n");
    hq.publish("vandd/v1/north/stores/s1/jobs", Job("acl-1", 60, 200));
    EXPECT_TRUE(WaitFor([&] { return hq.reported("s1", "acl-1", "done"); }));
    EXPECT_TRUE(hq.last("vandd/v1/north/stores/s1/scales").is_object());

    // s2 asks for s1's jobs and its own: the broker passes on only its own.
    const std::string s1Jobs = "vandd/v1/north/stores/s1/jobs", s2Jobs = "vandd/v1/north/stores/s2/jobs";
    HeadOffice s2(broker.port(), "s2", "pw-s2", {s1Jobs, s2Jobs});
    hq.publish(s1Jobs, Job("acl-2", 70, 200));
    hq.publish(s2Jobs, Job("acl-3", 70, 200));
    ASSERT_TRUE(WaitFor([&] { return s2.count(s2Jobs) > 0; }));
    EXPECT_EQ(s2.count(s1Jobs), 0);
    // s2 forges a report of s1's, then writes one of its own: once the head
    // office has the second, the broker has dealt with the first.
    const std::string forged = "vandd/v1/north/stores/s1/jobs/acl-1/status";
    const int before = hq.count(forged);
    s2.send(forged, R"({"v":1,"id":"acl-1","store":"s1","state":"failed"})");
    s2.send("vandd/v1/north/stores/s2/status", R"({"v":1,"store":"s2","state":"rejected"})");
    ASSERT_TRUE(WaitFor([&] { return hq.count("vandd/v1/north/stores/s2/status") > 0; }));
    EXPECT_EQ(hq.count(forged), before);
    EXPECT_TRUE(hq.reported("s1", "acl-1", "done"));
}

}  // namespace
}  // namespace vandd_test

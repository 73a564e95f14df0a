// SPDX-License-Identifier: MIT
// A fleet of scale sets in one process, talked to over UDP loopback: each
// instance has its port, its files and its own count of requests for faults.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "sim_test_util.h"
#include "vandsim/fleet.h"

namespace {

using simtest::byteSum;
using simtest::bytesOf;
using simtest::replyBody;
using simtest::wireRequest;
using vandsim::Bytes;

// Scale 1 in mode S: a read of file 33 record 2, and a write of 7D 05 to it.
const Bytes kRead = wireRequest(bytesOf("81 00 50 21 02 00 00"));
// The two requests differ in their third byte, 50 for a read and 51 for a write; the replies
// expected below carry 70 and 71 in that place. The data of a write follows the seven bytes that
// both have.
const Bytes kWrite = wireRequest(bytesOf("81 00 51 21 02 00 00 7d 05"));

// Safety net against a hang, not a measure: every wait ends with data.
constexpr int kPatienceMs = 5000;

// EXPECT and not ASSERT, because ASSERT returns without a value and so works in void functions
// only. A rule that does not parse fails the test, which then goes on with what the parser left in
// r.
vandsim::FaultRule rule(const std::string& text) {
    vandsim::FaultRule r;
    std::string error;
    EXPECT_TRUE(vandsim::parseFaultRule(text, r, error)) << error;
    return r;
}

// One unconnected socket serves a whole test, so it can send to the port of each instance in turn.
// Replies are not matched to their sender: an exchange must have its reply before the next one
// starts.
class VandsimFleet : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running on a bad socket; TearDown runs all the
    // same.
    void SetUp() override { ASSERT_GE(client, 0); }
    void TearDown() override { close(client); }

    // The body of the reply to one datagram (checksum checked and cut off);
    // empty when no reply came.
    Bytes exchange(uint16_t port, const Bytes& datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(sendto(client, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(datagram.size()));
        pollfd p{client, POLLIN, 0};
        // A timeout (0) and an error (-1) both count as no reply. The caller sees an empty body,
        // and its comparison fails.
        if (poll(&p, 1, kPatienceMs) != 1) return {};
        uint8_t buf[512];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) return {};
        Bytes body = replyBody(Bytes(buf, buf + n));
        // The check byte is still in the body here, and the sum over data and check byte must come
        // out as 0. It may be cut off only after this.
        EXPECT_EQ(byteSum(body), 0u) << vandsim::hexLine(body);
        // pop_back on an empty vector is undefined, and replyBody may have given an empty one.
        if (!body.empty()) body.pop_back();
        return body;
    }

    // Opened when the fixture is constructed, before SetUp looks at it.
    int client = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
};

TEST_F(VandsimFleet, InstancesKeepTheirOwnFiles) {
    vandsim::FleetConfig config;
    config.count = 3;
    // A line for file 45 of scale 1, record 00. It goes to every instance, which the version check
    // in the loop confirms.
    config.seedLines = {{45, "S 01 00 SIM 1.0"}};
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    ASSERT_EQ(ports.size(), 3u);
    // A set drops duplicates, so two instances on one port would leave fewer than three entries.
    EXPECT_EQ(std::set<uint16_t>(ports.begin(), ports.end()).size(), 3u);
    // Port 0 asks the system for a free port; the list must hold the ports that were bound.
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 0), 0);

    // The write goes to the middle instance before anything is read, so files shared with either
    // neighbour would show in the loop. Its reply repeats file and record and carries no data.
    EXPECT_EQ(exchange(ports[1], kWrite), bytesOf("00 01 71 21 02 00 00"));
    for (unsigned k = 0; k < 3; ++k) {
        // Only instance 1 was written to; the others give zeros for a record nobody has stored.
        const Bytes data = k == 1 ? bytesOf("7d 05") : bytesOf("00 00");
        Bytes want = bytesOf("00 01 70 21 02 00 00");
        want.insert(want.end(), data.begin(), data.end());
        EXPECT_EQ(exchange(ports[k], kRead), want) << "instance " << k;
        // Asks the engine directly, past the socket, so stored bytes and reply are checked apart.
        EXPECT_EQ(fleet.engine(k).record(1, 33, 2), data) << "instance " << k;
        // Instance 1 has logged the write and this read, the others this read alone.
        EXPECT_EQ(fleet.engine(k).frameLog().size(), k == 1 ? 2u : 1u);
        const Bytes version = fleet.engine(k).record(1, 45, 0);
        EXPECT_EQ(std::string(version.begin(), version.begin() + 7), "SIM 1.0") << "instance " << k;
    }
    // Counts the seed line once, although three instances hold it.
    EXPECT_EQ(fleet.seeded(), 1u);
    fleet.stop();
    EXPECT_TRUE(fleet.ports().empty());
}

TEST_F(VandsimFleet, FaultsOfOneInstanceCountItsOwnRequests) {
    vandsim::FleetConfig config;
    config.count = 3;
    // Rules in faults hold for the whole fleet; those in instanceFaults name one instance by its
    // index from 0.
    config.faults = {rule("other-scale")};
    config.instanceFaults = {{1, rule("nack@2")}};
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");

    // Counted over the whole fleet, the second request would be instance
    // 1's first; counted per instance, only instance 1's second is refused.
    for (unsigned round = 1; round <= 2; ++round) {
        for (unsigned k = 0; k < 3; ++k) {
            const Bytes body = exchange(ports[k], kRead);
            // Must be fatal: the next two checks index into the body.
            ASSERT_GE(body.size(), 3u) << "instance " << k << ", round " << round;
            EXPECT_EQ(body[1], 0x02) << "every instance answers as another scale";
            // 0x15 is the ASCII NAK, 0x70 the normal answer to a read. In instance 1's second
            // reply both rules act at once: it is refused, and still in the name of scale 2.
            EXPECT_EQ(body[2], k == 1 && round == 2 ? 0x15 : 0x70) << "instance " << k << ", round " << round;
        }
    }
}

// The engines are called without start(), so no socket is involved and nobody waits: the delay is
// just a number in the reply.
TEST(VandsimFleetDelay, EveryReplyKeepsTheDelayAndALongerFaultWins) {
    vandsim::FleetConfig config;
    config.count = 2;
    config.replyDelayMs = 2;
    config.instanceFaults = {{1, rule("delay=500@2")}};
    vandsim::Fleet fleet(config);
    // Rows are instances, columns requests. Where both delays apply the larger one counts: 500,
    // not 2 + 500.
    const uint32_t want[2][2] = {{2, 2}, {2, 500}};
    for (unsigned k = 0; k < 2; ++k) {
        for (unsigned n = 0; n < 2; ++n) {
            const std::vector<vandsim::Reply> replies = fleet.engine(k).handleDatagram(kRead);
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].delayMs, want[k][n]) << "instance " << k << ", request " << n + 1;
        }
    }
}

TEST(VandsimFleetConfig, RefusesWhatItCannotServe) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(vandsim::FleetConfig&);
        bool badArgument;  // otherwise unusable seed data
    };
    const Case cases[] = {
        {"no instance", [](vandsim::FleetConfig& c) { c.count = 0; }, true},
        {"257 instances", [](vandsim::FleetConfig& c) { c.count = 257; }, true},
        {"a delay over a minute", [](vandsim::FleetConfig& c) { c.replyDelayMs = 60001; }, true},
        {"a fault for instance 2 of 2", [](vandsim::FleetConfig& c) { c.instanceFaults = {{2, {}}}; }, true},
        {"a bad seed line", [](vandsim::FleetConfig& c) { c.seedLines = {{45, "S 01 zz"}}; }, false},
        {"a missing data folder", [](vandsim::FleetConfig& c) { c.dataDir = "/nonexistent/vand-sim"; }, false},
    };
    for (const Case& c : cases) {
        vandsim::FleetConfig config;
        // Set before the change, so that a case may replace it, and so that index 2 is the first
        // one past the end (0 and 1 exist).
        config.count = 2;
        c.change(config);
        // The two exception types are unrelated: invalid_argument derives from logic_error, so
        // neither check can pass on the other's exception.
        if (c.badArgument)
            EXPECT_THROW(vandsim::Fleet{config}, std::invalid_argument) << c.what;
        else
            EXPECT_THROW(vandsim::Fleet{config}, std::runtime_error) << c.what;
    }

    vandsim::FleetConfig two;
    two.count = 2;
    vandsim::Fleet fleet(two);
    // Counting up from 65535, the second instance would need port 65536, which does not fit into
    // 16 bits.
    EXPECT_THROW(fleet.start("127.0.0.1", 65535), std::invalid_argument);
    EXPECT_THROW(fleet.start("no address"), std::runtime_error);
    // Neither failed start may leave ports behind.
    EXPECT_TRUE(fleet.ports().empty());
}

}  // namespace

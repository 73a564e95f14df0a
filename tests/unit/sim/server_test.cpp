// SPDX-License-Identifier: MIT
// The simulator on a real pty and on UDP loopback, talked to as the library would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "sim_test_util.h"
#include "vandsim/server.h"

namespace {

using simtest::bytesOf;
using vandsim::Bytes;

// Read of file 33 record 2 by scale 1 in mode 'S', and the reply with the
// record's bytes 7D 05: the data byte 0x7D travels escaped; the sum of
// 01 70 21 02 7d 05 is 0x116, so the checksum is 0xea.
const char kRequest[] = "7c 7c 81 00 50 21 02 00 00 0c 7d";
const char kReply[] = "7c 7c 00 01 70 21 02 00 00 7e 01 05 ea 7d";

// Safety net against a hang, not a measure: every wait ends with data.
constexpr int kPatienceMs = 5000;

Bytes readFrame(int fd) {
    Bytes got;
    while (got.empty() || got.back() != 0x7D) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPatienceMs) != 1) break;
        uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST(VandsimServer, AnswersOnAPty) {
    vandsim::Engine engine({1});
    ASSERT_TRUE(engine.putRecord(1, 33, 2, bytesOf("7d 05")));
    vandsim::SimServer server(engine);
    const std::string path = server.startPty();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);

    // In two pieces, as a slow line delivers it.
    const Bytes request = bytesOf(kRequest);
    ASSERT_EQ(write(fd, request.data(), 4), 4);
    ASSERT_EQ(write(fd, request.data() + 4, request.size() - 4), ssize_t(request.size() - 4));
    EXPECT_EQ(readFrame(fd), bytesOf(kReply));
    EXPECT_EQ(server.frameLog(), std::vector<std::string>{kRequest});

    close(fd);
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_TRUE(server.failure().empty());
}

class VandsimServerUdp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.putRecord(1, 33, 2, bytesOf("7d 05")));
        port = server.startUdp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        client = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(client, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target = to;
    }
    void TearDown() override {
        if (client >= 0) close(client);
        server.stop();
    }
    void send(const Bytes& datagram) {
        ASSERT_EQ(sendto(client, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target),
                         sizeof target),
                  ssize_t(datagram.size()));
    }
    // One datagram and the port it came from; empty when none came.
    Bytes receive(uint16_t& fromPort) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, kPatienceMs) != 1) return {};
        uint8_t buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(client, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        fromPort = ntohs(from.sin_port);
        return n > 0 ? Bytes(buf, buf + n) : Bytes{};
    }

    vandsim::Engine engine{{1}};
    vandsim::SimServer server{engine};
    uint16_t port = 0;
    int client = -1;
    sockaddr_in target{};
};

TEST_F(VandsimServerUdp, AnswersADatagramFromTheServerPort) {
    send(bytesOf(kRequest));
    uint16_t from = 0;
    EXPECT_EQ(receive(from), bytesOf(kReply));
    EXPECT_EQ(from, port);
}

TEST_F(VandsimServerUdp, FaultsOfTheNetwork) {
    engine.scheduleFault(vandsim::FaultKind::OtherPort, 1);
    engine.scheduleFault(vandsim::FaultKind::Duplicate, 2);
    uint16_t from = 0;

    send(bytesOf(kRequest));
    EXPECT_EQ(receive(from), bytesOf(kReply));
    EXPECT_EQ(from, server.otherPort());
    EXPECT_NE(from, port);

    send(bytesOf(kRequest));
    EXPECT_EQ(receive(from), bytesOf(kReply));
    EXPECT_EQ(from, port);
    EXPECT_EQ(receive(from), bytesOf(kReply));
    EXPECT_EQ(from, port);
    EXPECT_EQ(server.frameLog().size(), 2u);
}

}  // namespace

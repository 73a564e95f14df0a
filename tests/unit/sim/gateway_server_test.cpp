// SPDX-License-Identifier: MIT
// The gateway box on a real pty, talked to as the library would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "gateway_test_util.h"
#include "vandsim/server.h"

namespace {

using gwtest::wire;
using vandsim::Bytes;

// Safety net against a hang, not a measure: every wait ends with data.
constexpr int kPatienceMs = 5000;

// Bytes until the last one is `last`, or nothing more comes.
Bytes readUntil(int fd, uint8_t last) {
    Bytes got;
    while (got.empty() || got.back() != last) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPatienceMs) != 1) break;
        uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST(VandsimGatewayServer, ReadsARecordOverAPty) {
    vandsim::Engine engine({5});
    vandsim::GatewayBox box(engine);
    Bytes version(24, 0);
    version[0] = 'V';
    ASSERT_TRUE(engine.putRecord(5, 45, 0, version));
    vandsim::SimServer server(box);
    EXPECT_THROW(vandsim::SimServer(box).startUdp("127.0.0.1", 0), std::runtime_error);
    const std::string path = server.startPty();

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);

    const std::string request = gwtest::frame("2S 05450000000000000000");
    const std::string line = "S 05 00 V" + std::string(15, ' ');
    const Bytes out = wire(request);
    // In two pieces, as a slow line delivers it.
    ASSERT_EQ(write(fd, out.data(), 5), 5);
    ASSERT_EQ(write(fd, out.data() + 5, out.size() - 5), ssize_t(out.size() - 5));
    EXPECT_EQ(readUntil(fd, 0x03), wire("<ACK>" + gwtest::recordFrame(line)));
    const Bytes ack = wire("<ACK>");
    ASSERT_EQ(write(fd, ack.data(), 1), 1);
    EXPECT_EQ(readUntil(fd, 0x03), wire(gwtest::kEndFrame));
    ASSERT_EQ(write(fd, ack.data(), 1), 1);

    // The last ACK is logged once the server has taken it.
    const Bytes enq = wire("<ENQ>");
    ASSERT_EQ(write(fd, enq.data(), 1), 1);
    EXPECT_EQ(readUntil(fd, 0x06), ack);
    const std::vector<std::string> expected = {"<STX>2S 05450000000000000000" +
                                                   gwtest::digits("2S 05450000000000000000") + "<ETX>",
                                               "<ACK>", "<ACK>", "<ENQ>"};
    EXPECT_EQ(server.frameLog(), expected);

    close(fd);
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_TRUE(server.failure().empty());
}

}  // namespace

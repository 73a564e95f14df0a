// SPDX-License-Identifier: MIT
// The UDP socket link against a socket of the test on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/comm_port.h"
#include "link/datagram_link.h"
#include "link_fixture.h"

namespace {

// A UDP socket on 127.0.0.1 with a port of the system's choice.
class LoopbackPeer {
public:
    LoopbackPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname then tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackPeer() { ::close(fd_); }
    int port() const { return port_; }

    // One datagram, waited for up to two seconds; from is where it came from.
    std::vector<uint8_t> Receive(sockaddr_in* from) {
        struct pollfd pfd = {fd_, POLLIN, 0};
        // A timeout gives an empty vector, which fails the caller's comparison instead of blocking
        // the test.
        if (::poll(&pfd, 1, 2000) <= 0) return {};
        uint8_t buf[2048];
        socklen_t len = sizeof *from;
        ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &len);
        return n < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(buf, buf + n);
    }
    bool SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
        // UDP sends a datagram whole or not at all, so any other count than the full size is a
        // failure.
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class SocketLinkTest : public LinkTest {
protected:
    void TearDown() override {
        // Works for tests that have closed the link already or never opened it, because
        // CloseSockets returns 0 without a socket too. It runs before the base class tears down.
        link_.CloseSockets();
        LinkTest::TearDown();
    }

    // Opens the link to the peer and learns the link's own address from the
    // first datagram it sends.
    sockaddr_in OpenToPeer() {
        // Taking the address from a received datagram avoids relying on how the link bound its
        // local port. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value; after a failure the address may still be all zero.
        sockaddr_in from{};
        EXPECT_EQ(link_.OpenSocket("127.0.0.1", 4321, peer_.port()), 0);
        const uint8_t hello[] = {'h', 'i'};
        EXPECT_EQ(link_.SendCarsSocket(hello, 2), 1);
        EXPECT_EQ(peer_.Receive(&from), std::vector<uint8_t>(hello, hello + 2));
        return from;
    }

    LoopbackPeer peer_;
    CCommPort link_;
};

TEST_F(SocketLinkTest, OpenTracesTheAddressesInOrder) {
    ASSERT_EQ(link_.OpenSocket("127.0.0.1", 4321, peer_.port()), 0);
    EXPECT_EQ(link_.ethernetInUse, 1);
    std::vector<std::string> lines = TextsOf(0, "| I|", "EstablecerConexion");
    ASSERT_EQ(lines.size(), 5u);
    // The trace is single-byte text, in which 0xF3 is the accented o of Windows-1252.
    EXPECT_EQ(lines[0], "Conexi\xF3n UDP Socket oberta correctament");
    EXPECT_EQ(lines[1], "Puerto Local: 4321");
    // The prefix must be certain before the next line skips its 10 characters. The local address
    // depends on the machine, so only its form is checked.
    ASSERT_EQ(lines[2].rfind("Ip Local: ", 0), 0u);
    EXPECT_TRUE(ParseDottedIpv4(lines[2].c_str() + 10, nullptr)) << lines[2];
    EXPECT_EQ(lines[3], "Port Desti: " + std::to_string(peer_.port()));
    EXPECT_EQ(lines[4], "Ip Desti: 127.0.0.1");
    EXPECT_EQ(std::string(link_.g_SocketInfo.destIp), "127.0.0.1");
    EXPECT_EQ(link_.g_SocketInfo.destPort, peer_.port());
    EXPECT_EQ(link_.g_SocketInfo.localPort, 4321);
}

TEST_F(SocketLinkTest, OpenRefusals) {
    // Opening twice keeps the first socket.
    sockaddr_in from = OpenToPeer();
    // The two refusals have their own codes: 11111 when this link already has a socket, 11112 when
    // the serial port is open.
    EXPECT_EQ(link_.OpenSocket("127.0.0.1", 1, peer_.port()), 11111);
    EXPECT_EQ(link_.ethernetInUse, 1);
    const uint8_t again[] = {7};
    EXPECT_EQ(link_.SendCarsSocket(again, 1), 1);
    // The arrival of this datagram shows that the refused open left the first socket connected to
    // the peer.
    EXPECT_EQ(peer_.Receive(&from), std::vector<uint8_t>(again, again + 1));
    EXPECT_EQ(link_.CloseSockets(), 0);

    // The serial port is open: no socket is made.
    link_.portOpen = 1;
    ClearTrace();
    EXPECT_EQ(link_.OpenSocket("127.0.0.1", 1, peer_.port()), 11112);
    EXPECT_EQ(link_.ethernetInUse, 0);
    EXPECT_EQ(link_.g_Socket, nullptr);
    EXPECT_TRUE(Lines().empty());
    // The flag was set by hand with no port behind it, so it is taken back before the link is torn
    // down.
    link_.portOpen = 0;
}

TEST_F(SocketLinkTest, OnlyPlainDottedAddressesConnect) {
    const char* const bad[] = {"256.1.1.1", "1.2.3",    "1.2.3.4x", "",         " 1.2.3.4",
                               "1.2.3.4 ",  "1..2.3",   "1.2.3.4.5", "01.2.3.4", "1.2.3.-4",
                               "0x7f.0.0.1", "1.2.3.1000", nullptr};
    for (const char* address : bad) {
        SCOPED_TRACE(address != nullptr ? address : "(null)");
        ClearTrace();
        EXPECT_EQ(link_.OpenSocket(address, 1, peer_.port()), -1);
        EXPECT_EQ(link_.ethernetInUse, 0);
        EXPECT_EQ(link_.g_Socket, nullptr);
        // The failure line carries another function tag than the EstablecerConexion of a
        // successful open, so a search for that one would miss it.
        EXPECT_EQ(TextsOf(0, "| I|", "Conexi\xF3n Socket"),
                  std::vector<std::string>{"Error al conectar Socket"});
    }
    // Nothing of the failed opens is left behind.
    EXPECT_EQ(link_.OpenSocket("127.0.0.1", 1, peer_.port()), 0);
}

// CloseSockets returns 0 with or without a socket, unlike the second CortarConexion of a serial
// port, which returns 1. Only the trace line tells whether something was closed.
TEST_F(SocketLinkTest, CloseResults) {
    EXPECT_EQ(link_.CloseSockets(), 0);
    EXPECT_TRUE(Lines().empty());

    OpenToPeer();
    ClearTrace();
    EXPECT_EQ(link_.CloseSockets(), 0);
    EXPECT_EQ(TextsOf(0, "| I|", "CortarConexion"), std::vector<std::string>{"Socket Closed"});

    ClearTrace();
    EXPECT_EQ(link_.CloseSockets(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SocketLinkTest, SendAndReceiveOnlyFromTheScale) {
    sockaddr_in self = OpenToPeer();
    ClearTrace();
    const std::vector<uint8_t> request = {0x7C, 0x7C, 0x05, 0x00, 'P', 0x01, 0x0A, 0x00, 0x7D};
    EXPECT_EQ(link_.SendCarsSocket(request.data(), static_cast<int>(request.size())), 1);
    sockaddr_in from{};
    EXPECT_EQ(peer_.Receive(&from), request);
    EXPECT_EQ(TextsOf(1, "|DS|", "SendCarsSocket").size(), 1u);

    // A datagram from another address is not the scale's and never arrives.
    LoopbackPeer stranger;
    // Sent ahead of the reply on purpose: a link that let it in would hand over its 2 bytes first
    // instead of the 9 expected below.
    ASSERT_TRUE(stranger.SendTo(self, {0xBA, 0xD0}));
    const std::vector<uint8_t> reply = {0x7C, 0x7C, 0x00, 0x05, 0xF0, 0x01, 0x0A, 0x00, 0x7D};
    ASSERT_TRUE(peer_.SendTo(self, reply));

    DatagramLink& link = link_.datagramLink();
    ASSERT_TRUE(link.waitReadable(2000));
    uint8_t buf[200];
    // Starts as true so that the check proves receive clears it for a whole datagram.
    bool truncated = true;
    ASSERT_EQ(link.receive(buf, sizeof buf, &truncated), static_cast<int>(reply.size()));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + reply.size()), reply);
    // With the reply taken the queue is empty, and receive answers -1 at once instead of waiting.
    EXPECT_EQ(link.receive(buf, sizeof buf, &truncated), -1);
    EXPECT_FALSE(link.waitReadable(10));
}

TEST_F(SocketLinkTest, OversizeDatagramIsReportedTruncated) {
    sockaddr_in self = OpenToPeer();
    std::vector<uint8_t> big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(peer_.SendTo(self, big));
    ASSERT_TRUE(peer_.SendTo(self, {1, 2, 3}));

    DatagramLink& link = link_.datagramLink();
    uint8_t buf[201];
    // A guard behind the 200 bytes offered to receive, which must not be touched.
    buf[200] = 0xEE;
    bool truncated = false;
    ASSERT_TRUE(link.waitReadable(2000));
    // The result is the full size of the datagram, 300, although only 200 bytes are stored. A
    // caller must look at truncated before using the result as a length within its buffer.
    EXPECT_EQ(link.receive(buf, 200, &truncated), 300);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 200), std::vector<uint8_t>(big.begin(), big.begin() + 200));
    EXPECT_EQ(buf[200], 0xEE);
    // The rest of the oversize datagram is gone; the next one is whole.
    ASSERT_TRUE(link.waitReadable(2000));
    EXPECT_EQ(link.receive(buf, 200, &truncated), 3);
    EXPECT_FALSE(truncated);
}

TEST_F(SocketLinkTest, SendWithoutASocketFails) {
    const uint8_t b[] = {1};
    // Failure is 0 here, where a successful send gives 1, and it leaves one error line in the
    // trace.
    EXPECT_EQ(link_.SendCarsSocket(b, 1), 0);
    std::vector<std::string> failed = TextsOf(1, "| E|", "SendCarsSocket");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("SendCarsSocket Fails", 0), 0u);
}

TEST_F(SocketLinkTest, DestroyingTheLinkObjectClosesTheSocket) {
    {
        CCommPort local;
        ASSERT_EQ(local.OpenSocket("127.0.0.1", 1, peer_.port()), 0);
        // Leaves only the line that the destructor of local traces.
        ClearTrace();
    }
    EXPECT_EQ(TextsOf(0, "| I|", "CortarConexion"), std::vector<std::string>{"Socket Closed"});
}

struct AddressCase {
    const char* text;
    uint32_t value;
};

TEST(ParseDottedIpv4, WellFormedAddresses) {
    const AddressCase cases[] = {{"0.0.0.0", 0},
                                 {"127.0.0.1", 0x7F000001u},
                                 {"192.168.1.20", 0xC0A80114u},
                                 {"10.0.255.9", 0x0A00FF09u},
                                 {"255.255.255.255", 0xFFFFFFFFu}};
    for (const AddressCase& c : cases) {
        uint32_t value = 0x12345678;
        EXPECT_TRUE(ParseDottedIpv4(c.text, &value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

}  // namespace

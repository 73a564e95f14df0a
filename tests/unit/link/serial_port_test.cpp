// SPDX-License-Identifier: MIT
// Opening, configuring, closing and the raw reads and writes of the serial
// port, over a pty pair whose slave stands in for the COM port.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link/comm_port.h"
#include "link_fixture.h"
#include "platform/platform.h"

namespace {

// Runs the serial side of CCommPort against a pseudo terminal: the test reads and writes the
// master, while EstablecerConexion opens the slave through the path stored in VANDDLL_COM7.
// Settings travel through the shared LinkSettings, so a test has to fill them in before it opens
// the port or asks for a description. Results are checked from three sides: the return codes and
// fields of the port, the bytes or terminal modes seen at the pty, and the trace lines. Because
// trace lines pile up, ClearTrace has to come before the call whose lines are counted. The
// description tests at the end need no device.
constexpr uint32_t kPtyPortIndex = 6;      // COM7
// The index is one below the COM number, so 7 leads to VANDDLL_COM8, which SetUp points at a path
// that cannot be opened.
constexpr uint32_t kMissingPortIndex = 7;  // COM8

class SerialPortTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // openpty is given no size for this buffer, so it has to be large enough for any slave
        // path.
        char name[128] = {};
        // A failure here leaves SetUp with both descriptors still -1. TearDown runs even then,
        // which is why it tests them before closing.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        ::setenv("VANDDLL_COM7", name, 1);
        ::setenv("VANDDLL_COM8", "/nonexistent/vand-port", 1);
        LinkSettings.portIndex = kPtyPortIndex;
        LinkSettings.baudIndex = 12;
        LinkSettings.parityIndex = 0;
        // The number of data bits is the index plus four, so 4 stands for eight bits. With baud
        // index 12 and zeros for parity and stop bits this gives 115200 N,8,1.
        LinkSettings.dataBitsIndex = 4;
        LinkSettings.stopBitsIndex = 0;
        LinkSettings.deviceType = 1;
    }
    void TearDown() override {
        // A test stopped by a failed ASSERT can leave the port open. The condition spares a port
        // that is already closed, since closing that one again returns 1 and adds a trace line.
        if (port_.portHandle != nullptr || port_.portOpen != 0) port_.CortarConexion();
        ::unsetenv("VANDDLL_COM7");
        ::unsetenv("VANDDLL_COM8");
        // A test that closes an end itself must store -1 or a new descriptor in the member, or
        // this would close the same number twice.
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        LinkTest::TearDown();
    }

    // Bytes that reached the far end of the pty, waited for up to two seconds.
    std::vector<uint8_t> ReadMaster(size_t expected) {
        // Gathers pieces until enough bytes are in or the time is up. On a timeout the result is
        // short and the caller's comparison fails; it can also be longer than asked, as one read
        // takes up to 256 bytes, so surplus output is noticed too.
        std::vector<uint8_t> out;
        uint64_t end = plat::monotonicMs() + 2000;
        while (out.size() < expected && plat::monotonicMs() < end) {
            struct pollfd pfd = {master_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) continue;
            uint8_t buf[256];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // Until the port reports the count waiting (a pty hands bytes over in the
    // background).
    bool WaitForWaiting(int count) {
        uint64_t end = plat::monotonicMs() + 2000;
        while (plat::monotonicMs() < end) {
            uint32_t flags = 0;
            // At least the count is enough, so bytes that arrive together do not make the wait
            // miss its mark.
            if (port_.serialLink().waiting(&flags) >= count) return true;
            (void)port_.serialLink().waitReadable(100);
            // Once the first byte is there waitReadable returns at once, so without this pause the
            // loop would spin until the rest arrives.
            plat::sleepMs(1);
        }
        return false;
    }

    int master_ = -1;
    // The fixture keeps its own slave descriptor besides the one the port opens. On Linux a master
    // whose last slave is closed reports a hang-up, so this one keeps the pair usable while the
    // port closes and reopens.
    int slave_ = -1;
    CCommPort port_;
};

// One row of settings with the results expected from the open and from the close after it. A null
// description means that the open must fail and trace no description.
struct OpenCase {
    const char* name;
    uint32_t portIndex, baudIndex, parityIndex, dataBitsIndex, stopBitsIndex;
    int32_t deviceType;
    int32_t openResult;
    const char* description;  // traced on success
    int32_t closeResult;
};

// The rows mark the edges of each setting: baud index 14, parity 4 and stop bits 2 are the last
// accepted, and data bits run from index 1 to 4. Refused settings give 4, a device that cannot be
// opened gives 1. The huge data bits index wraps in 32 bits: 0xFFFFFFFD + 4 = 1, one data bit,
// which must be refused as well.
const OpenCase kOpenCases[] = {
    {"defaults", kPtyPortIndex, 12, 0, 4, 0, 1, 0, "Open Device at COM7 (115200 N,8,1) - Direct", 0},
    {"gateway, lowest indexes", kPtyPortIndex, 0, 1, 1, 1, 0, 0,
     "Open Device at COM7 (110 E,5,1'5) - ScaleVand", 0},
    {"highest indexes", kPtyPortIndex, 14, 4, 4, 2, 2, 0,
     "Open Device at COM7 (256000 S,8,2) - Direct Scale-Converter", 0},
    {"rate without a termios constant", kPtyPortIndex, 7, 2, 3, 2, 1, 0,
     "Open Device at COM7 (14400 O,7,2) - Direct", 0},
    // Refused settings close the new port; the close that follows still
    // succeeds, as after any failed open.
    {"baud index 15", kPtyPortIndex, 15, 0, 4, 0, 1, 4, nullptr, 0},
    {"parity index 5", kPtyPortIndex, 12, 5, 4, 0, 1, 4, nullptr, 0},
    {"stop bits index 3", kPtyPortIndex, 12, 0, 4, 3, 1, 4, nullptr, 0},
    {"four data bits", kPtyPortIndex, 12, 0, 0, 0, 1, 4, nullptr, 0},
    {"nine data bits", kPtyPortIndex, 12, 0, 5, 0, 1, 4, nullptr, 0},
    {"huge data bits index", kPtyPortIndex, 12, 0, 0xFFFFFFFDu, 0, 1, 4, nullptr, 0},
    {"unknown device", kMissingPortIndex, 12, 0, 4, 0, 1, 1, nullptr, 0},
};

// All rows share one port object, so each must end closed with a null handle, whether or not its
// open succeeded, for the next to start from the same state.
TEST_F(SerialPortTest, OpenAndCloseResults) {
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        LinkSettings.portIndex = c.portIndex;
        LinkSettings.baudIndex = c.baudIndex;
        LinkSettings.parityIndex = c.parityIndex;
        LinkSettings.dataBitsIndex = c.dataBitsIndex;
        LinkSettings.stopBitsIndex = c.stopBitsIndex;
        LinkSettings.deviceType = c.deviceType;

        EXPECT_EQ(port_.EstablecerConexion(), c.openResult);
        EXPECT_EQ(port_.portOpen, c.openResult == 0 ? 1 : 0);
        std::vector<std::string> opened = TextsOf(0, "| I|", "EstablecerConexion");
        // Comparing with a list of one checks the text and also that the line was traced just
        // once.
        if (c.description != nullptr) {
            EXPECT_EQ(opened, std::vector<std::string>{c.description});
        } else {
            EXPECT_TRUE(opened.empty());
        }

        EXPECT_EQ(port_.CortarConexion(), c.closeResult);
        EXPECT_EQ(port_.portOpen, 0);
        EXPECT_EQ(port_.portHandle, nullptr);
        EXPECT_EQ(TextsOf(0, "| I|", "CortarConexion"), std::vector<std::string>{"Port Closed"});
    }
}

TEST_F(SerialPortTest, SecondCloseFailsWithItsTraceLine) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    EXPECT_EQ(port_.CortarConexion(), 0);
    ClearTrace();
    // The second close differs from the first in both ways a caller can see: it returns 1 instead
    // of 0 and traces another text.
    EXPECT_EQ(port_.CortarConexion(), 1);
    EXPECT_EQ(TextsOf(0, "| I|", "CortarConexion"),
              std::vector<std::string>{"Port Already Closed. Function close port failed."});
}

TEST_F(SerialPortTest, OpenRefusedWhileTheSocketLinkIsOpen) {
    // The flag alone stands for an open socket here, and it is enough to make the open return
    // 11112 before any handle is made.
    port_.ethernetInUse = 1;
    EXPECT_EQ(port_.EstablecerConexion(), 11112);
    port_.ethernetInUse = 0;
    EXPECT_EQ(port_.portOpen, 0);
    EXPECT_EQ(port_.portHandle, nullptr);
    // After this refusal a close returns 1, unlike the failed opens in kOpenCases, where it
    // returns 0.
    EXPECT_EQ(port_.CortarConexion(), 1);
}

// A pty keeps the rate and the stop bits but always reports eight data bits
// without parity, so only those reach this test.
TEST_F(SerialPortTest, SettingsReachTheDeviceInRawMode) {
    // Stop bits index 1 means one and a half, which termios cannot express, so it is expected as
    // two, just like index 2.
    struct {
        uint32_t baudIndex, stopBitsIndex;
        speed_t speed;
        bool twoStopBits;
    } const cases[] = {{6, 2, B9600, true}, {0, 0, B110, false}, {13, 1, B115200, true},
                       {10, 0, B57600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baudIndex);
        LinkSettings.baudIndex = c.baudIndex;
        LinkSettings.parityIndex = 1;
        LinkSettings.dataBitsIndex = 3;
        LinkSettings.stopBitsIndex = c.stopBitsIndex;
        ASSERT_EQ(port_.EstablecerConexion(), 0);

        struct termios t;
        // Terminal modes belong to the device and not to a descriptor, so what the port set
        // through its own handle can be read through the fixture's slave.
        ASSERT_EQ(::tcgetattr(slave_, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        // ICANON would hold bytes back until a line ends, ECHO would send incoming bytes back to
        // the far end, and ISIG would turn a 0x03 into a signal.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        // Flow control would swallow 0x11 and 0x13, and ICRNL would turn an incoming CR into LF.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(port_.CortarConexion(), 0);
    }
}

TEST_F(SerialPortTest, RawWriteAndReadCrossThePort) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    // Bytes that a cooked terminal would change: CR, LF, XON, XOFF, DEL, 0.
    const std::vector<uint8_t> out = {0x7C, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x00, 0xFF};
    ClearTrace();
    // The result is 1 for success, not the number of bytes written.
    EXPECT_EQ(port_.EscribirCarsPuerto(out.data(), static_cast<int>(out.size())), 1);
    EXPECT_EQ(ReadMaster(out.size()), out);
    EXPECT_EQ(TextsOf(1, "|DS|", "EscribirCarsPuerto").size(), 1u);

    const uint8_t in[] = {'A', 0x0D, 'B', 0x03, 'C'};
    ASSERT_EQ(::write(master_, in, sizeof in), static_cast<ssize_t>(sizeof in));
    // All five bytes must be waiting before the first read, or the counts of 3 and then 2 below
    // would depend on timing.
    ASSERT_TRUE(WaitForWaiting(static_cast<int>(sizeof in)));

    uint8_t dest[16];
    // The filling shows that the zero found after the data was written by the read. LeerCarsPuerto
    // puts it behind the last byte, so three bytes take four places in the buffer.
    std::memset(dest, 0xAA, sizeof dest);
    ClearTrace();
    EXPECT_EQ(port_.LeerCarsPuerto(dest, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 4), (std::vector<uint8_t>{'A', 0x0D, 'B', 0}));
    // A maximum above what waits reads only what waits.
    EXPECT_EQ(port_.LeerCarsPuerto(dest, 10), 2);
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 3), (std::vector<uint8_t>{0x03, 'C', 0}));
    EXPECT_EQ(TextsOf(1, "|DR|", "LeerCarsPuerto").size(), 2u);
    // Nothing waiting: nothing read, nothing traced, the destination untouched.
    dest[0] = 0x55;
    EXPECT_EQ(port_.LeerCarsPuerto(dest, 10), 0);
    EXPECT_EQ(dest[0], 0x55);
    EXPECT_EQ(TextsOf(1, "|DR|", "LeerCarsPuerto").size(), 2u);
}

// The purge before each write drops what came in, never what went out: a
// frame that awaits no answer is followed at once by the next command's write.
TEST_F(SerialPortTest, APurgeKeepsWhatWasWrittenAndDropsWhatCameIn) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    const uint8_t first[] = {0x02, 'B', 'j', 0x03}, second[] = {0x02, 'B', 'O', 0x03};
    std::vector<uint8_t> sent;
    // Writing back to back lets each purge run while earlier bytes may still be under way, and a
    // purge that dropped output would leave a gap. The 50 rounds of 4 + 4 bytes make 400, so
    // ReadMaster needs more than one read.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(port_.EscribirCarsPuerto(first, sizeof first), 1);
        ASSERT_EQ(port_.EscribirCarsPuerto(second, sizeof second), 1);
        sent.insert(sent.end(), first, first + sizeof first);
        sent.insert(sent.end(), second, second + sizeof second);
    }
    EXPECT_EQ(ReadMaster(sent.size()), sent);

    const uint8_t stale[] = {'o', 'l', 'd'};
    ASSERT_EQ(::write(master_, stale, sizeof stale), static_cast<ssize_t>(sizeof stale));
    // The stale bytes must have arrived before the next write, since a purge can only drop what is
    // already there.
    ASSERT_TRUE(WaitForWaiting(static_cast<int>(sizeof stale)));
    ASSERT_EQ(port_.EscribirCarsPuerto(first, sizeof first), 1);
    uint8_t dest[8];
    EXPECT_EQ(port_.LeerCarsPuerto(dest, sizeof dest), 0);
}

// The other end closing is noticed by the wait at once, bytes that came
// before it are still read, and the port opens again afterwards.
TEST_F(SerialPortTest, AHangUpEndsTheWaitAndThePortOpensAgain) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    const uint8_t b = 0x42;
    ASSERT_EQ(::write(master_, &b, 1), 1);
    ::close(master_);
    // Keeps TearDown from closing the descriptor again if the test stops before a new pair is
    // made.
    master_ = -1;
    // hungUp tells what a wait has noticed, so it is still false here although the far end has
    // gone.
    EXPECT_FALSE(port_.serialLink().hungUp());
    uint8_t got = 0;
    // Either outcome passes: the byte may still be delivered or may be lost with the hang-up.
    // Taking it out here leaves nothing that could make the next wait return true.
    if (port_.serialLink().waitReadable(2000)) {
        EXPECT_LE(port_.serialLink().read(&got, 1), 1);
    }
    // A wait of a minute: a test that hangs here has lost the hang-up.
    EXPECT_FALSE(port_.serialLink().waitReadable(60000));
    EXPECT_TRUE(port_.serialLink().hungUp());
    EXPECT_EQ(port_.CortarConexion(), 0);

    ::close(slave_);
    // The new pair may have another path, so the variable is set again and the open has to look it
    // up afresh.
    char name[128] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    ::setenv("VANDDLL_COM7", name, 1);
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    // Opening must also clear the hang-up noted on the earlier connection.
    EXPECT_FALSE(port_.serialLink().hungUp());
}

TEST_F(SerialPortTest, WaitReadableWakesForAByteAndTimesOutWithout) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    EXPECT_FALSE(port_.serialLink().waitReadable(20));
    const uint8_t b = 0x42;
    ASSERT_EQ(::write(master_, &b, 1), 1);
    EXPECT_TRUE(port_.serialLink().waitReadable(2000));
    uint8_t got = 0;
    EXPECT_EQ(port_.serialLink().read(&got, 1), 1);
    EXPECT_EQ(got, b);
}

TEST_F(SerialPortTest, ReopeningReplacesTheHandle) {
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    // A second open without a close between them succeeds, and the write below shows that the
    // handle it leaves is a working one.
    ASSERT_EQ(port_.EstablecerConexion(), 0);
    EXPECT_NE(port_.portHandle, nullptr);
    EXPECT_EQ(port_.portOpen, 1);
    const uint8_t b[] = {1, 2, 3};
    EXPECT_EQ(port_.EscribirCarsPuerto(b, 3), 1);
    EXPECT_EQ(ReadMaster(3), std::vector<uint8_t>(b, b + 3));
}

TEST_F(SerialPortTest, DestroyingTheLinkObjectClosesThePort) {
    {
        CCommPort local;
        ASSERT_EQ(local.EstablecerConexion(), 0);
        // Clearing as the last step in the scope leaves only what the destructor traces.
        ClearTrace();
    }
    EXPECT_EQ(TextsOf(0, "| I|", "CortarConexion"), std::vector<std::string>{"Port Closed"});
}

struct DescriptionCase {
    uint32_t portIndex, baudIndex, parityIndex, dataBitsIndex, stopBitsIndex;
    int32_t deviceType;
    const char* line;
};

// Descriptions are also made for settings that an open refuses, with N/A in place of an unknown
// value. The last row shows the arithmetic at its limits: 0xFFFFFFFE + 1 prints as -1 when read as
// signed, and 0x7FFFFFFB + 4 is 2147483647.
const DescriptionCase kDescriptions[] = {
    {1, 12, 0, 4, 0, 1, "Open Device at COM2 (115200 N,8,1) - Direct"},
    {0, 12, 0, 4, 0, 1, "Open Device at COM1 (115200 N,8,1) - Direct"},
    {0, 15, 0, 4, 0, 1, "Open Device at COM1 (Bauds N/A N,8,1) - Direct"},
    {0, 9, 5, 3, 1, 2, "Open Device at COM1 (38400 parity N/A,7,1'5) - Direct Scale-Converter"},
    {3, 0, 3, 1, 3, 0, "Open Device at COM4 (110 M,5,StopBit N/A) - ScaleVand"},
    {3, 14, 4, 4, 2, 3, "Open Device at COM4 (256000 S,8,2) - Device N/A"},
    {3, 14, 4, 4, 2, -1, "Open Device at COM4 (256000 S,8,2) - Device N/A"},
    {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFBu, 0xFFFFFFFFu, -2147483647 - 1,
     "Open Device at COM-1 (Bauds N/A parity N/A,2147483647,StopBit N/A) - Device N/A"},
};

TEST_F(LinkTest, DescriptionLines) {
    CCommPort port;
    for (const DescriptionCase& c : kDescriptions) {
        SCOPED_TRACE(c.line);
        LinkSettings.portIndex = c.portIndex;
        LinkSettings.baudIndex = c.baudIndex;
        LinkSettings.parityIndex = c.parityIndex;
        LinkSettings.dataBitsIndex = c.dataBitsIndex;
        LinkSettings.stopBitsIndex = c.stopBitsIndex;
        LinkSettings.deviceType = c.deviceType;
        char line[kPortDescriptionSize];
        port.DescribirPuerto(line, sizeof line);
        EXPECT_STREQ(line, c.line);
    }
}

TEST_F(LinkTest, DescriptionIsCutToItsBuffer) {
    CCommPort port;
    LinkSettings.portIndex = 1;
    // One byte more than the size passed on, as a guard: with size 16 the text gets 15 characters,
    // "Open Device at ", then its zero, and line[16] must keep its x.
    char line[17];
    std::memset(line, 'x', sizeof line);
    port.DescribirPuerto(line, 16);
    EXPECT_EQ(std::strlen(line), 15u);
    EXPECT_EQ(std::string(line), std::string("Open Device at COM2").substr(0, 15));
    EXPECT_EQ(line[16], 'x');
}

}  // namespace

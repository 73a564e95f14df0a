// SPDX-License-Identifier: MIT
// Whatever a scale sends back: the serial collector and reply check of one
// exchange, and the same bytes as a datagram through the Ethernet check.
//
// Input: byte 0 flags (bit 0 mode 'T', bits 1-3 pick the command letter,
// bit 4 the password command), byte 1 the scale; the rest is what arrives on
// the line, delivered in pieces whose sizes the bytes themselves choose.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "direct/direct_codec.h"
#include "direct/ethernet_exchange.h"
#include "direct/serial_exchange.h"
#include "link/clock.h"
#include "link/datagram_link.h"
#include "link/serial_link.h"
#include "support/fake_clock.h"
#include "support/fuzz_line.h"
#include "support/wire.h"

namespace {


const int kLetters[8] = {'P', 'Q', 'J', 'W', 'X', 'P', 'Q', 'J'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto cx = std::make_unique<CommandContext>();
    cx->cMode = (data[0] & 1) ? 'T' : 'S';
    cx->cCmd = kLetters[(data[0] >> 1) & 7];
    cx->nFile = (data[0] & 16) ? 'O' : 1;
    if (data[0] & 16) cx->cCmd = 'J';
    cx->nScale = data[1];
    cx->nRecord = 10;
    char password[] = "123456";
    cx->pBuffer = password;

    LinkSettings.timeoutMs = 0;
    LinkSettings.retries = 1;

    uint8_t* request = cx->bufOrd;
    int n = cx->cCmd == 'J' ? BuildSpecialHeader(*cx, 1, request) : BuildRecordHeader(*cx, request);
    if (cx->cCmd != 'J') ExpectReplyRecord(*cx, request);
    request[n] = testwire::Checksum(request, static_cast<size_t>(n));
    const testwire::Bytes frame = testwire::Frame(testwire::Bytes(request, request + n + 1));
    std::memcpy(cx->bufTx, frame.data(), frame.size());
    const int length = static_cast<int>(frame.size());

    FakeClock clock;
    FuzzLine line(data + 2, size - 2, clock);
    wridir(*cx, line, clock, cx->bufTx, length);

    // The same bytes as one datagram, as far as the receive buffer takes them.
    const size_t datagram = size - 2 < 200 ? size - 2 : 200;
    std::memset(cx->bufRx, 0, sizeof cx->bufRx);
    std::memcpy(cx->bufRx, data + 2, datagram);
    cx->quants = static_cast<int32_t>(datagram);
    std::memcpy(cx->g_SentFrame, cx->bufTx, static_cast<size_t>(length));
    VerifyDirectPacketEthernet(*cx);
    return 0;
}

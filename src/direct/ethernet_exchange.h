// One Direct request/reply exchange over the UDP socket.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_links.h"

int32_t wridirethernet(CommandContext& cx, DirectLinks& links, const uint8_t* frame, int length);
int ReceiveSocket(CommandContext& cx, DirectLinks& links);
// Verdict: 0 no complete frame, 2 other destination, 3 other request,
// 4 checksum, 5 NACK, 6 valid.
int VerifyDirectPacketEthernet(CommandContext& cx);

// The last datagram sent; the reply header is compared with it.
extern uint8_t g_SentFrame[300];

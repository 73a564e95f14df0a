// One Direct request/reply exchange over the serial port.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_links.h"

int32_t wridir(CommandContext& cx, DirectLinks& links, const uint8_t* frame, int length);
// Verdict on the frame the collector left in bufRx: 1 echo, 2 other
// destination, 3 other request, 4 checksum, 5 NACK, 6 valid, 8 other origin.
int VerifyDirectPacket(CommandContext& cx);

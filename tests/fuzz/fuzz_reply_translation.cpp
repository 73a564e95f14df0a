// SPDX-License-Identifier: MIT
// Scale-to-PC translation of any reply under any layout slot, and the line
// it makes read back by the PC-to-scale translation.
//
// Input: byte 0 the layout slot (low six bits), byte 1 flags (bit 0 mode 'T',
// bit 1 PLU file 1 instead of the slot's number), byte 2 the scale, byte 3 the
// selector; the rest is the reply frame, handed over with its exact length.
// The seeds hold a reply of every layout of the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/command_context.h"
#include "records/record_layout.h"
#include "records/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto cx = std::make_unique<CommandContext>();
    const int slot = data[0] & 63;
    cx->pLayout = FindRecordLayout(slot);
    cx->cMode = (data[1] & 1) ? 'T' : 'S';
    cx->nFile = (data[1] & 2) ? 1 : slot;
    cx->nScale = data[2] % 100;
    cx->nSelector = data[3];

    const size_t length = size - 4;
    const int replyLength = length > static_cast<size_t>(kRxBufferSize) ? kRxBufferSize : static_cast<int>(length);
    std::unique_ptr<uint8_t[]> reply(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(reply.get(), data + 4, length);

    // Room for exactly the longest line the translation may write.
    const size_t room = cx->pLayout ? kMaxLineChars + 1 : 2 * static_cast<size_t>(replyLength) + 21;
    std::unique_ptr<char[]> out(new char[room]);
    const int32_t n = TraduccioBAL2PC(*cx, reply.get(), replyLength, out.get());
    if (n < 2 || static_cast<size_t>(n) >= room) std::abort();
    if (out[n] != '\0' || out[n - 1] != '\n' || out[n - 2] != '\r' || cx->nPos != n) std::abort();
    if (out[0] != static_cast<char>(cx->cMode) || out[1] != ' ') std::abort();

    // A line the translation wrote is a line it accepts, whatever the bytes:
    // same mode, same scale, its record number within 0 to 65535. The PLU
    // file holds PLU records only, and its lines are read with the selector
    // form, which a field of another layout may look like; so the round trip
    // holds where the file and the layout belong together.
    const bool ownFile = cx->nFile != 1 || cx->pLayout == FindRecordLayout(1);
    // In the selector form the sub-record and the flag byte are one
    // character each: a digit, or from 10 on 'A' and upwards, which from 201
    // on wraps into control bytes and digits that name no such value.
    const bool selectorForm = cx->nFile == 1 && cx->nSelector != 0;
    const int subRecord = length > 8 ? reply[8] : 0;
    const int flags = length > 40 ? reply[40] : 0;
    if (cx->pLayout && ownFile && (!selectorForm || (subRecord <= 200 && flags <= 200))) {
        cx->nFirst = 0;
        cx->nLast = 65535;
        cx->nRecLen = 39;
        std::unique_ptr<uint8_t[]> record(new uint8_t[kOrderBufferSize]);
        if (TraduccioPC2BAL(*cx, out.get(), static_cast<size_t>(n), record.get()) != 39) std::abort();
        const int number = (length > 6 ? reply[6] : 0) | ((length > 7 ? reply[7] : 0) << 8);
        if (cx->nRecord != number) std::abort();
        if (selectorForm && cx->nSelector != subRecord) std::abort();
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// The command context of one link: what the command under way is, and the
// buffers and counters its flow works with. Plain data; the flows read and
// write it.
#pragma once

#include <cstdint>

#include "core/line_report.h"
#include "core/link_settings.h"
#include "platform/platform.h"

struct RecordLayout;
class ReadArea;

// The serial collector admits frames of up to 1026 characters and a
// terminating zero, so the receive side holds that much.
constexpr int kRxBufferSize = 1040;
constexpr int kTxBufferSize = 256;
constexpr int kLineBufferSize = 256;
constexpr int kOrderBufferSize = 256;
constexpr int kTraceTextSize = 256;
// The last datagram sent is kept this far for comparing the reply header.
constexpr int kSentFrameSize = 300;

// The receive buffers are also reached by the gateway packet reader, so each
// context has a lock of its own; a copied context gets a new one.
struct ContextLock {
    ContextLock() = default;
    ContextLock(const ContextLock&) {}
    ContextLock& operator=(const ContextLock&) { return *this; }
    plat::Lock lock;
};

struct CommandContext {
    uint8_t bufResp[kRxBufferSize] = {};   // reply freed of escapes
    uint8_t bufRx[kRxBufferSize] = {};     // raw reply
    uint8_t bufTx[kTxBufferSize] = {};     // stuffed request as sent
    char bufLine[kLineBufferSize] = {};    // text line a write is sending
    uint8_t bufOrd[kOrderBufferSize] = {}; // request: header, data, checksum
    int32_t quants = 0;
    int32_t nRxIn = 0;
    int32_t nRxOut = 0;
    int32_t cMode = 'S';
    int32_t nScale = 0;
    int32_t nFirst = 0;
    int32_t nLast = 0;
    int32_t nExtra = 0;
    int32_t cCmd = 0;
    int32_t nFile = 0;
    int32_t nRecord = 0;
    int32_t nSelector = 0;
    int32_t nRecLen = 0;
    uint32_t nSpecByte3 = 193;
    uint32_t nSpecByte4 = 4;
    char szFile[12] = {};
    const RecordLayout* pLayout = nullptr;
    char* pBuffer = nullptr;
    // Set while a read goes to a fixed area of the library's own. A Direct
    // read appends one line per record of its range and stops with
    // VANDDLL_E_INTERNAL at one that would reach this end; a gateway box
    // decides how many records it sends, so the gateway read appends none
    // that would reach it. A caller's buffer carries no size: null for the
    // caller's commands.
    char* pBufferEnd = nullptr;
    // Set while a read goes to an area that grows as its lines come (see
    // ReadRoom); pBuffer then lies in it, and pBufferEnd is not used.
    ReadArea* readArea = nullptr;
    char szTrace[kTraceTextSize] = {};
    int32_t nPos = 0;
    uint32_t nTimeouts = 0;
    uint32_t nBadChecksums = 0;
    uint32_t nNacks = 0;
    uint32_t nBadReplies = 0;
    int32_t bVandSpecial = 0;

    // The record a Direct reply must carry: the two record bytes of the
    // request, set by the flow that sends it.
    uint32_t g_RecLo = 0;
    uint32_t g_RecHi = 0;
    // The last datagram sent on the socket; the reply header is compared
    // with it.
    uint8_t g_SentFrame[kSentFrameSize] = {};
    // Set by label_er, cleared by labelw.
    int32_t g_bLabelErase = 0;
    // The settings this link runs its commands with: time-outs, repeats,
    // device type. The default link reads the shared record.
    const LinkParams* params = &LinkSettings;
    // Told the outcome of each line a write takes up; null for none.
    LineObserver* lineObserver = nullptr;
    ContextLock rxLock;
};

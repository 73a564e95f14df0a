// SPDX-License-Identifier: MIT
#include "gateway/gateway_commands.h"

#include "gateway/gateway_flows.h"
#include "trace/trace.h"

int32_t ExeCmdVand(CommandContext& cx, CCommPort& port, const char* description) {
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmdVand", description);
    switch (cx.cCmd) {
        case 'J': return ExeBVandCommand(cx, port);
        case 'P': return ExeReadVandCommand(cx, port);
        case 'Q': return ExeWriteVandCommand(cx, port);
        // Null text makes this a label read, its answer collected into pBuffer; 'X' hands pBuffer
        // over as the text to write, and the answer goes to a scratch buffer.
        case 'W': return ExeLVandCommand(cx, port, nullptr);
        case 'X': return ExeLVandCommand(cx, port, cx.pBuffer);
        // The same 0 a completed exchange returns.
        default: return 0;
    }
}

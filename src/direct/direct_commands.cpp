// SPDX-License-Identifier: MIT
#include "direct/direct_commands.h"

#include "direct/direct_flows.h"
#include "trace/trace.h"

// Picks one flow by cCmd and returns its code unchanged; cCmd is read once, before the flow runs,
// so the 'J' flow can change it to 'j' without starting a second dispatch.
int32_t ExeCmdDirect(CommandContext& cx, DirectExchange& link, const char* description) {
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmdDirect", description);
    switch (cx.cCmd) {
        case 'J': return ExeBDirectCommand(cx, link);
        case 'P': return ExeReadDirectCommand(cx, link);
        case 'Q': return ExeWriteDirectCommand(cx, link);
        case 'W': return ExeLDirectLabelrCommand(cx, link);
        case 'X': return ExeLDirectWriteCommand(cx, link);
        case 'j': return ExeBDirectNoAnswer(cx, link);
        default: return 0;
    }
}

#include "gateway/gateway_commands.h"

#include "vanddll.h"
#include "trace/trace.h"

int32_t ExeCmdVand(CommandContext& cx, CCommPort&, const char* description) {
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmdVand", description);
    switch (cx.cCmd) {
        case 'J':
        case 'P':
        case 'Q':
        case 'W':
        case 'X':
            // The gateway exchanges are not part of this build.
            TraceLine(TraceLevel::Command, TraceKind::Error, "ExeCmdVand", "Gateway exchanges are not available");
            return VANDDLL_E_NOT_BUILT;
        default:
            return 0;
    }
}

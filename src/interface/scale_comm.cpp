#include "interface/scale_comm.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/link_settings.h"
#include "direct/direct_flows.h"
#include "vanddll.h"
#include "link/clock.h"
#include "link/datagram_link.h"
#include "link/serial_link.h"
#include "records/record_layout.h"
#include "trace/trace.h"

CScaleComm::CScaleComm()
    : links_{&PortSerialLink(), &SocketDatagramLink(), &SystemClock()} {
    quants = 0;
    nRxIn = 0;
    nRxOut = 0;
    nSpecByte3 = 193;
    nSpecByte4 = 4;
    (void)rxLock();
}

CScaleComm::~CScaleComm() = default;

int32_t NormaliseMode(int32_t mode) {
    if (mode == 's' || mode == 'S') return 'S';
    if (mode == 't' || mode == 'T') return 'T';
    return 'S';
}

void CScaleComm::SetCommand(int32_t recLen, int layout, int32_t letter, int32_t file) {
    nRecLen = recLen;
    pLayout = layout == kNoLayout ? nullptr : FindRecordLayout(layout);
    cCmd = letter;
    nFile = file;
}

void CScaleComm::SetTarget(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                           int32_t extra) {
    cMode = mode;
    nScale = scale;
    nFirst = first < last ? first : last;
    nLast = first < last ? last : first;
    pBuffer = buffer;
    if (nFile == 47) {
        nExtra = 0;
        nSelector = extra;
    } else {
        nExtra = extra;
    }
}

// Reads and the password need the caller's buffer; a write without one simply
// sends nothing.
static bool NeedsBuffer(int32_t letter, int32_t file) {
    return letter == 'P' || letter == 'W' || (letter == 'J' && file == 'O');
}

int32_t CScaleComm::ExeCmd(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                           int32_t extra) {
    nSelector = 0;
    if (ethernetInUse == 0 && LinkSettings.portOpen == 0) return VANDDLL_E_NO_LINK;
    SetTarget(NormaliseMode(mode), scale, first, last, buffer, extra);
    nPos = 0;
    std::memset(szTrace, 0, sizeof szTrace);

    int32_t result;
    if (buffer == nullptr && NeedsBuffer(cCmd, nFile)) {
        TraceLine(TraceLevel::Command, TraceKind::Error, "ExeCmd", "No buffer given");
        result = VANDDLL_E_NULL_ARGUMENT;
    } else if (LinkSettings.deviceType == 0) {
        if (ethernetInUse == 1) return VANDDLL_E_GATEWAY_ON_SOCKET;
        result = ExeCmdVand();
    } else {
        result = ExeCmdDirect();
    }
    char line[64];
    std::snprintf(line, sizeof line, "Exit ExeCmd with code %d", result);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", line);
    return result;
}

int32_t CScaleComm::ExeCmdDirect() {
    char text[kDescriptionSize];
    DescribeCommand(text);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmdDirect", text);
    switch (cCmd) {
        case 'J': return ExeBDirectCommand(*this, links_);
        case 'P': return ExeReadDirectCommand(*this, links_);
        case 'Q': return ExeWriteDirectCommand(*this, links_);
        case 'W': return ExeLDirectLabelrCommand(*this, links_);
        case 'X': return ExeLDirectWriteCommand(*this, links_);
        case 'j': return ExeBDirectNoAnswer(*this, links_);
        default: return 0;
    }
}

int32_t CScaleComm::ExeCmdVand() {
    char text[kDescriptionSize];
    DescribeCommand(text);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmdVand", text);
    switch (cCmd) {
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

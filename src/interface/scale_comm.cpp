// SPDX-License-Identifier: MIT
#include "interface/scale_comm.h"

#include <cstdio>
#include <cstring>

#include "core/link_settings.h"
#include "vanddll.h"
#include "records/record_layout.h"
#include "trace/trace.h"

CScaleComm::CScaleComm()
    : serialExchange_(serialLink(), clock()), udpExchange_(datagramLink(), clock()) {}

CScaleComm::~CScaleComm() = default;

// The port side and the command context each keep a pointer to the settings; both must name the
// same record, or a link would open with one set and run with another.
void CScaleComm::UseParams(LinkParams& params) {
    portParams = &params;
    this->params = &params;
}

// An open socket takes precedence over an open port. With device type 0 on the socket, commands_
// still points to the UDP flows, so ExeCmd passes its no-link test and refuses by gatewayOnSocket_
// instead.
void CScaleComm::ChooseCommands() {
    gatewayOnSocket_ = ethernetInUse != 0 && portParams->deviceType == 0;
    if (ethernetInUse != 0) {
        commands_ = &directOverUdp_;
    } else if (portOpen != 0) {
        commands_ = portParams->deviceType == 0 ? static_cast<CommandFlows*>(&gateway_) : &directOverSerial_;
    } else {
        commands_ = nullptr;
    }
}

int32_t CScaleComm::OpenSerialLink() {
    const int32_t result = EstablecerConexion();
    // Chosen again even when the open fails: the attempt may have closed the earlier port, and
    // commands_ must then become null.
    ChooseCommands();
    return result;
}

int32_t CScaleComm::CloseSerialLink() {
    const int32_t result = CortarConexion();
    ChooseCommands();
    return result;
}

int32_t CScaleComm::OpenSocketLink(const char* address, int32_t localPort, int32_t remotePort) {
    const int32_t result = OpenSocket(address, localPort, remotePort);
    ChooseCommands();
    return result;
}

int32_t CScaleComm::CloseSocketLink() {
    const int32_t result = CloseSockets();
    ChooseCommands();
    return result;
}

void CScaleComm::SetLinks(SerialLink* serial, DatagramLink* datagram, Clock* clock) {
    SetTransports(serial, datagram, clock);
    // The exchanges took their link and clock at construction, so they are bound again once
    // SetTransports has replaced those.
    serialExchange_.Bind(serialLink(), this->clock());
    udpExchange_.Bind(datagramLink(), this->clock());
}

bool CScaleComm::ScaleFits(int32_t mode, int32_t scale) const {
    // A gateway frame carries two decimal digits; a Direct address one byte,
    // from 0x80 on in mode 'S'. A number beyond would reach another scale.
    if (commands_ == &gateway_) return scale >= 0 && scale <= 99;
    // The test is for upper-case 'S' only, so the mode must come through NormaliseMode first.
    return scale >= 0 && scale <= (mode == 'S' ? 0x7F : 0xFF);
}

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
    // The range is put in ascending order: 9 to 3 becomes 3 to 9.
    nFirst = first < last ? first : last;
    nLast = first < last ? last : first;
    pBuffer = buffer;
    // Relies on nFile from an earlier SetCommand. For file 47 the extra value becomes the
    // selector; for others nSelector keeps the 0 that ExeCmd gave it.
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
    if (commands_ == nullptr) return VANDDLL_E_NO_LINK;
    if (!ScaleFits(NormaliseMode(mode), scale)) {
        char text[64];
        std::snprintf(text, sizeof text, "Scale %d outside what the request carries", scale);
        TraceLine(TraceLevel::Command, TraceKind::Error, "ExeCmd", text);
        return VANDDLL_E_RANGE;
    }
    // Set only after the scale number is accepted, so a refused call leaves the previous target
    // and buffer in the context.
    SetTarget(NormaliseMode(mode), scale, first, last, buffer, extra);
    nPos = 0;
    std::memset(szTrace, 0, sizeof szTrace);

    int32_t result;
    if (buffer == nullptr && NeedsBuffer(cCmd, nFile)) {
        TraceLine(TraceLevel::Command, TraceKind::Error, "ExeCmd", "No buffer given");
        result = VANDDLL_E_NULL_ARGUMENT;
    } else if (gatewayOnSocket_) {
        return VANDDLL_E_GATEWAY_ON_SOCKET;
    } else {
        char text[kDescriptionSize];
        // Must run before Execute, because it also maps configuration operations onto their real
        // files; the buffer test above still sees the file as SetCommand left it.
        DescribeCommand(text);
        result = commands_->Execute(*this, text);
    }
    char line[64];
    std::snprintf(line, sizeof line, "Exit ExeCmd with code %d", result);
    TraceLine(TraceLevel::Command, TraceKind::Info, "ExeCmd", line);
    return result;
}

int32_t CScaleComm::ExeCmdInto(int32_t mode, int32_t scale, int32_t first, int32_t last, char* area,
                               size_t room, int32_t extra) {
    // The fixed area is the bound, even inside a read whose area grows.
    ReadArea* const growing = readArea;
    // Set aside for this one command and put back below, so that the outer read can go on growing
    // its own area.
    readArea = nullptr;
    pBufferEnd = area != nullptr ? area + room : nullptr;
    const int32_t result = ExeCmd(mode, scale, first, last, area, extra);
    pBufferEnd = nullptr;
    readArea = growing;
    return result;
}

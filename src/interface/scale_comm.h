// SPDX-License-Identifier: MIT
// The command engine: one link object with its command context, and the
// dispatch of a command to the flows the link was opened for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"
#include "core/command_flows.h"
#include "direct/direct_commands.h"
#include "direct/direct_exchange.h"
#include "gateway/gateway_commands.h"
#include "link/comm_port.h"

// Layout argument of SetCommand for commands that carry no record.
constexpr int kNoLayout = -1;

class CScaleComm : public CCommPort, public CommandContext {
public:
    CScaleComm();
    ~CScaleComm() override;

    void SetCommand(int32_t recLen, int layout, int32_t letter, int32_t file);
    void SetTarget(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                   int32_t extra);
    int32_t ExeCmd(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                   int32_t extra);
    // ExeCmd into an area of the library's own of room bytes, which a read
    // never overruns (see pBufferEnd).
    int32_t ExeCmdInto(int32_t mode, int32_t scale, int32_t first, int32_t last, char* area,
                       size_t room, int32_t extra);
    // Whether the open link runs the gateway flows; records then travel as
    // text of the box's.
    bool GatewayInUse() const { return commands_ == &gateway_; }
    // Writes the one-line description into text (32 bytes) and maps the
    // configuration operations onto their real files.
    void DescribeCommand(char* text);

    // Opening and closing a link also choose what its commands run through:
    // the Direct flows over the serial or the UDP exchange, or the gateway
    // flows, by the device type in force at the open.
    int32_t OpenSerialLink();
    int32_t CloseSerialLink();
    int32_t OpenSocketLink(const char* address, int32_t localPort, int32_t remotePort);
    int32_t CloseSocketLink();
    // Called by each of the above; tests that mark a link open call it too.
    void ChooseCommands();
    // A gateway device named while the socket link is open: no command can
    // reach it.
    bool GatewayOnSocket() const { return gatewayOnSocket_; }

    // The settings this link opens with and runs its commands with, instead
    // of the shared record; they must outlive the link. Call it while the
    // link is closed.
    void UseParams(LinkParams& params);
    const LinkParams& Params() const { return *portParams; }

    // Tests run the flows over scripted transports; null puts back the
    // link's own port, socket and clock.
    void SetLinks(SerialLink* serial, DatagramLink* datagram, Clock* clock);

private:
    // Whether the request for this link can carry the scale number.
    bool ScaleFits(int32_t mode, int32_t scale) const;

    SerialExchange serialExchange_;
    UdpExchange udpExchange_;
    DirectCommands directOverSerial_{serialExchange_};
    DirectCommands directOverUdp_{udpExchange_};
    GatewayCommands gateway_{*this};
    CommandFlows* commands_ = nullptr;
    // A gateway device cannot be reached over the socket; the device type is
    // a setting, so openport can name one while the socket stays open.
    bool gatewayOnSocket_ = false;
};

constexpr int kDescriptionSize = 32;

// 's'/'t' as upper case, anything but 'S'/'T' as 'S'.
int32_t NormaliseMode(int32_t mode);

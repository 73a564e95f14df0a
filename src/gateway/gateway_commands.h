// SPDX-License-Identifier: MIT
// The gateway flows as the command seam runs them, over the serial port of
// the link.
#pragma once

#include <cstdint>

#include "core/command_flows.h"

class CCommPort;

// Traces the description and runs the gateway flow of the command letter; a
// letter without a flow gives 0 with nothing sent.
int32_t ExeCmdVand(CommandContext& cx, CCommPort& port, const char* description);

class GatewayCommands final : public CommandFlows {
public:
    explicit GatewayCommands(CCommPort& port) : port_(port) {}
    int32_t Execute(CommandContext& cx, const char* description) override {
        return ExeCmdVand(cx, port_, description);
    }

private:
    CCommPort& port_;
};

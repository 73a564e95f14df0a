// SPDX-License-Identifier: MIT
// The Direct flows as the command seam runs them, over one exchange.
#pragma once

#include <cstdint>

#include "core/command_flows.h"
#include "direct/direct_exchange.h"

// Traces the description and runs the flow of the command letter; a letter
// without a flow gives 0 with nothing sent.
int32_t ExeCmdDirect(CommandContext& cx, DirectExchange& link, const char* description);

class DirectCommands final : public CommandFlows {
public:
    explicit DirectCommands(DirectExchange& link) : link_(link) {}
    int32_t Execute(CommandContext& cx, const char* description) override {
        return ExeCmdDirect(cx, link_, description);
    }

private:
    DirectExchange& link_;
};

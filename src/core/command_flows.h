// SPDX-License-Identifier: MIT
// What ExeCmd runs for the device on the open link: the Direct flows over the
// link's exchange, or the gateway flows. The link picks one when it opens.
#pragma once

#include <cstdint>

#include "core/command_context.h"

class CommandFlows {
public:
    virtual ~CommandFlows() = default;
    // Runs the command set up in cx; description is its trace line.
    virtual int32_t Execute(CommandContext& cx, const char* description) = 0;
};

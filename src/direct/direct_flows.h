// The flows that ExeCmdDirect runs for one command letter.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_links.h"

// Result code for a write line too long for the line buffer.
constexpr int32_t kLineTooLong = 25;

int32_t DoCmd(CommandContext& cx, DirectLinks& links, uint8_t* request, int n);
int32_t ExeReadDirectCommand(CommandContext& cx, DirectLinks& links);
int32_t ExeWriteDirectCommand(CommandContext& cx, DirectLinks& links);
int32_t ExeBDirectCommand(CommandContext& cx, DirectLinks& links);
int32_t ExeBDirectNoAnswer(CommandContext& cx, DirectLinks& links);
int32_t ExeLDirectLabelrCommand(CommandContext& cx, DirectLinks& links);
int32_t ExeLDirectWriteCommand(CommandContext& cx, DirectLinks& links);

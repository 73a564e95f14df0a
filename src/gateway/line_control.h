// SPDX-License-Identifier: MIT
// Short exchanges about the gateway's lines rather than a scale's files.
// Each returns 0 when the box answered ACK (and, for the analysis, a valid
// reply), 2 when the port is not open, 3 when the time-outs exceeded retries,
// 4 when ended by wridirEvent, 9 when the exchange could not be set up, and
// 11114 while the socket link is open.
#pragma once

#include <cstdint>

#include "core/command_context.h"

class CCommPort;

// Probes the box with ENQ, waiting 300 ms for each answer.
int32_t ExeIFack(CommandContext& cx, CCommPort& port);
// Selects the box's line of scale scale.
int32_t SetLin(CommandContext& cx, CCommPort& port, int32_t scale);
// Asks for the line analysis: the reply text after its CR LF, EOT included,
// goes to out with a zero behind (at most kMaxAnalysisText bytes in all);
// 8 when the reply does not start with CR LF or does not end with EOT within
// kMaxAnalysisReply bytes. A null out is refused with 11115.
int32_t EnviaAnalinVAND(CommandContext& cx, CCommPort& port, char* out);

constexpr int kMaxAnalysisReply = 125;
constexpr int kMaxAnalysisText = kMaxAnalysisReply - 2 + 1;
// The probe's wait.
constexpr unsigned kIFackWaitMs = 300;

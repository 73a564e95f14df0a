// SPDX-License-Identifier: MIT
// vandctl chain publish and vandctl chain status: the head office's side of
// a chain's broker (docs/vandd-chain.md).
#pragma once

// argv[0] is "chain"; returns the exit status (exit_status.h).
int RunChainCommand(int argc, char** argv);

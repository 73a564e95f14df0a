// SPDX-License-Identifier: MIT
// vandctl's exit status, so that a script can tell the causes apart without
// reading the messages.
#pragma once

#include <cstddef>

enum ExitStatus : int {
    kExitDone = 0,
    kExitFailed = 1,     // a command failed otherwise (a line refused, nothing sent, a file not written)
    kExitUsage = 2,      // the command line, before anything was opened or sent
    kExitNoLink = 3,     // the host cannot be resolved, the device or socket cannot be opened, the link went away
    kExitNoReply = 4,    // the scale did not answer in time
    kExitRefused = 5,    // the scale refused the request
    kExitPartial = 6,    // push and pull: some scales succeeded, others not
    kExitNotEverywhere = 7,   // chain status: no store failed the job, but not every store has it yet (waiting, silent)
    kExitStoreFailed = 8,     // chain status: a store failed or refused the job
};

// The status for a failed command's result code (VAND_OK for a failure of
// vandctl's own, as a write that sent nothing).
int ExitStatusOf(int code);

// push and pull: every scale succeeded, some did, or none (then the cause of
// the first scale's failure).
int FleetExitStatus(size_t succeeded, size_t scales, int firstFailureCode);

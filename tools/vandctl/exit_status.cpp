// SPDX-License-Identifier: MIT
#include "exit_status.h"

#include "vand.h"

// Sorts the library's result codes into the few statuses a script can branch on; a fleet run
// counts its successes first and uses that sorting only when no scale succeeded.
int ExitStatusOf(int code) {
    switch (code) {
    case VAND_E_HOST:
    case VAND_E_DEVICE:
    case VAND_E_CONNECT:
    case VAND_E_NO_LINK:
    case VAND_E_LINK_LOST:
    case VAND_E_GATEWAY_ON_SOCKET:
    case VAND_E_SETTINGS:
    case VAND_E_BAUD:
    case VAND_E_FRAMING:
        return kExitNoLink;
    case VAND_E_TIMEOUT:
        return kExitNoReply;
    case VAND_E_NACK:
    case VAND_E_REFUSED:
        return kExitRefused;
    default:
        return kExitFailed;
    }
}

int FleetExitStatus(size_t succeeded, size_t scales, int firstFailureCode) {
    // Two zero counts are equal as well, so an empty fleet ends as kExitDone.
    if (succeeded == scales) return kExitDone;
    if (succeeded != 0) return kExitPartial;
    return ExitStatusOf(firstFailureCode);
}

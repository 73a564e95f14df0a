// The result codes that vanddll.h names: whatever befell it, a call returns
// one of these.
#pragma once

#include "vanddll.h"

// Tells whether a code is in the list below, success included. A positive system error code gives
// false, so callers that allow one, as Run does for the socket calls, must test for it themselves.
inline bool IsHeaderCode(int code) {
    static const int kCodes[] = {
        VANDDLL_OK,           VANDDLL_E_NO_LINK,         VANDDLL_E_NOT_OPEN,         VANDDLL_E_TIMEOUT,
        VANDDLL_E_SETTINGS,   VANDDLL_E_CHECKSUM,        VANDDLL_E_NACK,             VANDDLL_E_REFUSED,
        VANDDLL_E_PURGE,      VANDDLL_E_BITMAP,          VANDDLL_E_OTHER_SCALE,      VANDDLL_E_OTHER_REQUEST,
        VANDDLL_E_LABEL_REWIND, VANDDLL_E_LABEL_FORMAT,  VANDDLL_E_LABEL_SHORT,      VANDDLL_E_LABEL_LONG,
        VANDDLL_E_LABEL_CREATE, VANDDLL_E_LABEL_PATH,    VANDDLL_E_LINE_TOO_LONG,    VANDDLL_E_REQUEST_TOO_LONG,
        VANDDLL_E_LABEL_IO,   VANDDLL_E_LABEL_LENGTH,    VANDDLL_E_SOCKET_OPEN,      VANDDLL_E_OTHER_LINK,
        VANDDLL_E_GATEWAY_ON_SOCKET, VANDDLL_E_SERIAL_ONLY, VANDDLL_E_NULL_ARGUMENT, VANDDLL_E_RANGE,
        VANDDLL_E_PASSWORD,   VANDDLL_E_NOT_BUILT,       VANDDLL_E_CONNECT,          VANDDLL_E_INTERNAL,
        VANDDLL_E_LINK_LOST,  VANDDLL_E_SHORT_LINE,      VANDDLL_E_BAD_RECORD,
        VANDDLL_E_BAD_FIELD,
    };
    // A code added to vanddll.h has to be added to the list as well, or the tests report it as
    // unnamed.
    for (int c : kCodes)
        if (c == code) return true;
    return false;
}

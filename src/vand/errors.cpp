// SPDX-License-Identifier: MIT
// Texts of the result codes, and the version.
#include "vand.h"
#include "vanddll.h"

// The codes shared with the classic interface keep its numbers.
static_assert(VAND_E_TIMEOUT == VANDDLL_E_TIMEOUT && VAND_E_NACK == VANDDLL_E_NACK &&
                  VAND_E_REFUSED == VANDDLL_E_REFUSED && VAND_E_RANGE == VANDDLL_E_RANGE &&
                  VAND_E_LINK_LOST == VANDDLL_E_LINK_LOST && VAND_E_SHORT_LINE == VANDDLL_E_SHORT_LINE &&
                  VAND_E_BAD_FIELD == VANDDLL_E_BAD_FIELD &&
                  VAND_E_BAD_RECORD == VANDDLL_E_BAD_RECORD && VAND_E_CONNECT == VANDDLL_E_CONNECT &&
                  VAND_E_INTERNAL == VANDDLL_E_INTERNAL && VAND_E_LABEL_LENGTH == VANDDLL_E_LABEL_LENGTH &&
                  VAND_E_PASSWORD == VANDDLL_E_PASSWORD && VAND_E_SERIAL_ONLY == VANDDLL_E_SERIAL_ONLY,
              "vand.h and vanddll.h disagree on a code");

extern "C" {

const char* vand_version(void) {
#define VAND_TEXT_(x) #x
#define VAND_TEXT(x) VAND_TEXT_(x)
    return VAND_TEXT(VAND_VERSION_MAJOR) "." VAND_TEXT(VAND_VERSION_MINOR) "." VAND_TEXT(VAND_VERSION_PATCH);
#undef VAND_TEXT
#undef VAND_TEXT_
}

const char* vand_strerror(int code) {
    switch (code) {
        case VAND_OK: return "success";
        case VAND_E_NO_LINK: return "the link is not open";
        // The handle's own texts: a handle has no port to purge, and over UDP
        // a refusal is the common case of this code.
        case VAND_E_TIMEOUT: return "no reply from the scale (time-outs exceeded the retries)";
        case VAND_E_CONNECT:
            return "the socket could not be set up or connected, or nothing listens on the scale's UDP port "
                   "(connection refused)";
        case VAND_E_BUFFER: return "the buffer is too small for the text";
        case VAND_E_ARGUMENT: return "a required argument is missing or outside its values";
        case VAND_E_HOST: return "the host name cannot be resolved to an IPv4 address";
        case VAND_E_DEVICE: return "the serial device cannot be opened";
        case VAND_E_BAUD: return "no such line speed";
        case VAND_E_FRAMING: return "framing is not data bits 5-8, parity N/E/O/M/S and stop bits 1, 1.5 or 2";
        case VAND_E_OPERATION: return "no such operation of this kind";
        case VAND_E_CALLBACK: return "the callback stopped the transfer";
        case VAND_E_ENCODING: return "the text is not UTF-8, or holds a character Windows-1252 does not have";
        default: return vanddll_result_text(code);
    }
}

}  // extern "C"

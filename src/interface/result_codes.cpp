/*
 * Turns a result code into a fixed English phrase through one switch; a phrase may cover several
 * causes, and codes without a case share a general answer.
 */
#include "interface/result_codes.h"

// The answer is a string literal, so it is never null, stays valid for the whole run and must not
// be freed or written to.
const char* DescribeResult(int32_t code) {
    switch (code) {
        case 0: return "success";
        case 1: return "no link is open, or the serial port could not be opened or was not open";
        case 2: return "the serial port is not open, or the label file cannot be opened";
        case 3: return "no reply from the scale (time-outs exceeded the retries), or the port purge failed";
        case 4: return "the serial settings could not be applied, or a gateway exchange was ended";
        case 6: return "too many checksum errors in the replies";
        case 7: return "the scale refused the request three times";
        case 8: return "the request was refused four times, or a frame could not be written";
        case 9: return "the port could not be purged during the exchange";
        case 10: return "the bitmap file cannot be opened or is not a bitmap";
        case 17: return "replies came from another scale";
        case 18: return "replies answered another request, or a label file error";
        case 19: case 20: case 21: case 22: case 23: case 24: return "label file error";
        case 25: return "a write line is too long for the line buffer";
        case 26: return "a request is too long for the frame buffer";
        case 32: return "the label file reported a read or write error";
        case 100: return "the label length in the reply is 0 or above 1024";
        case 11111: return "the socket link is already open";
        case 11112: return "the other link is open";
        case 11113: return "a gateway device cannot be reached over the socket link";
        case 11114: return "a serial-only operation while the socket link is open";
        // The named constants must differ from the numbers written out above, since a duplicate
        // case value does not compile.
        case kResultNullArgument: return "a required buffer or pointer was not given";
        case kResultNotBuilt: return "the operation is not available in this build";
        case -1: return "the socket could not be connected, or the address is not dotted IPv4";
        // A value without a case ends here, 5 or 101 for instance, so a new result code reads as a
        // socket or system error until it gets a case.
        default: return "a socket or system error code";
    }
}

// SPDX-License-Identifier: MIT
#include "vand/line_options.h"

#include <cctype>
#include <cstring>

#include "link/comm_port.h"

// Searches the first 15 entries of the port's table in order.
int BaudIndexOf(int baud) {
    for (int i = 0; i < 15; ++i) {
        // Testing for a positive speed first keeps a negative number from turning into a large
        // unsigned one in the cast.
        if (baud > 0 && CCommPort::kBaudTable[i] == static_cast<uint32_t>(baud)) return i;
    }
    return -1;
}

// The parts are gathered in locals and stored only after the last check, which is what leaves
// params untouched on a refusal.
bool ParseFraming(const char* framing, LinkParams* params) {
    if (framing == nullptr) framing = "8N1";
    if (std::strlen(framing) > 5) return false;
    const char d = framing[0];
    if (d < '5' || d > '8') return false;
    static const char kParity[] = "NEOMS";
    const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(framing[1])));
    // strchr would also match the terminator of kParity, so the end of the text is sorted out
    // first; "8" alone is refused here, and framing + 2 stays inside the string.
    const char* at = p != '\0' ? std::strchr(kParity, p) : nullptr;
    if (at == nullptr) return false;
    const char* stop = framing + 2;
    uint32_t stopIndex;
    if (std::strcmp(stop, "1") == 0) {
        stopIndex = 0;
    } else if (std::strcmp(stop, "1.5") == 0) {
        stopIndex = 1;
    } else if (std::strcmp(stop, "2") == 0) {
        stopIndex = 2;
    } else {
        return false;
    }
    // "7E2" gives the indexes 3, 1 and 2.
    params->dataBitsIndex = static_cast<uint32_t>(d - '4');
    params->parityIndex = static_cast<uint32_t>(at - kParity);
    params->stopBitsIndex = stopIndex;
    return true;
}

unsigned ComNumberOf(const char* device) {
    if (device == nullptr || std::strlen(device) < 4 || std::strlen(device) > 6) return 0;
    if (std::toupper(static_cast<unsigned char>(device[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(device[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(device[2])) != 'M') {
        return 0;
    }
    // At most three digits are left after the length check, so n cannot overflow; "COM12" gives
    // 12, while "COM0" and "COM256" give 0.
    unsigned n = 0;
    for (const char* c = device + 3; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(*c - '0');
    }
    return n >= 1 && n <= 255 ? n : 0;
}

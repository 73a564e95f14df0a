// SPDX-License-Identifier: MIT
// The exported operations that change settings or open and close a link.
#include <cstdio>

#include "core/link_settings.h"
#include "vanddll.h"
#include "interface/scale_link_app.h"
#include "trace/trace.h"

int32_t CScaleLinkApp::iniport(int32_t port) {
    params_->portIndex = static_cast<uint32_t>(port);
    return OpenSerialLink();
}

int32_t CScaleLinkApp::openport(int32_t port, int32_t baud, int32_t parity, int32_t dataBits,
                                int32_t stopBits, int32_t option, int32_t deviceType) {
    // Stored first, so they stay in force when opening fails. Every device
    // type but 0 (the gateway box) runs the Direct flows: callers pass values
    // beyond 2, and they behave as 1.
    params_->portIndex = static_cast<uint32_t>(port);
    params_->baudIndex = static_cast<uint32_t>(baud);
    params_->parityIndex = static_cast<uint32_t>(parity);
    params_->dataBitsIndex = static_cast<uint32_t>(dataBits);
    params_->stopBitsIndex = static_cast<uint32_t>(stopBits);
    params_->portOption = static_cast<uint32_t>(option);
    params_->deviceType = deviceType;
    return OpenSerialLink();
}

int32_t CScaleLinkApp::closeport() { return CloseSerialLink(); }

int32_t CScaleLinkApp::opensocket(const char* address, int32_t localPort, int32_t remotePort) {
    // The port travels in 16 bits: a larger one would reach another port, and
    // 0 none at all. Refused before a socket exists or a setting changes.
    if (remotePort < 1 || remotePort > 65535) {
        char text[64];
        std::snprintf(text, sizeof text, "Remote port %d outside 1 to 65535", remotePort);
        TraceLine(TraceLevel::Link, TraceKind::Error, "opensocket", text);
        return VANDDLL_E_RANGE;
    }
    params_->deviceType = 1;
    return OpenSocketLink(address, localPort, remotePort);
}

int32_t CScaleLinkApp::closesockets() { return CloseSocketLink(); }

int32_t CScaleLinkApp::settimeouts(int32_t timeout, int32_t retries, int32_t numM) {
    if (timeout > -1) params_->timeoutMs = timeout;
    if (retries > -1) params_->retries = retries;
    if (numM > -1) params_->numM = numM;
    char line[96];
    std::snprintf(line, sizeof line, "Timeout: %d Rein: %d NumM: %d", params_->timeoutMs,
                  params_->retries, params_->numM);
    TraceLine(TraceLevel::Exchange, TraceKind::InfoSend, "settimeouts", line);
    return 1;
}

int32_t CScaleLinkApp::setparams(const int32_t* values) {
    if (values == nullptr) return VANDDLL_E_NULL_ARGUMENT;
    if (values[0] != -1) params_->timeoutMs = values[0];
    if (values[1] != -1) params_->retries = values[1];
    if (values[2] != -1) params_->numM = values[2];
    if (values[3] != -1) params_->param4 = values[3];
    return 0;
}

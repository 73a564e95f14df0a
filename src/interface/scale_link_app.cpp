// SPDX-License-Identifier: MIT
#include "interface/scale_link_app.h"

#include "core/link_settings.h"
#include "trace/trace.h"

CScaleLinkApp::CScaleLinkApp(LinkParams& params) {
    UseParams(params);
    params.wridirEvent = plat::eventCreate(true, false);
    if (params.wridirEvent == nullptr) WarnFailedLastError("Wridir Create Event");
    params_ = &params;
}

CScaleLinkApp::~CScaleLinkApp() {
    // The port is closed while the event still exists; an open socket, or a port kept after a
    // failed purge, is left to the destructor of CCommPort.
    if (portOpen == 1) CortarConexion();
    if (params_->wridirEvent != nullptr) {
        plat::eventClose(params_->wridirEvent);
        params_->wridirEvent = nullptr;
    }
}

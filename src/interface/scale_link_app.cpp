// SPDX-License-Identifier: MIT
#include "interface/scale_link_app.h"

#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

CScaleLinkApp::CScaleLinkApp() {
    LinkSettings.wridirEvent = plat::eventCreate(true, false);
    if (LinkSettings.wridirEvent == nullptr) WarnFailedLastError("Wridir Create Event");
}

CScaleLinkApp::~CScaleLinkApp() {
    if (g_Monitor.IsRunning()) g_Monitor.StopForUnload(false);
    if (portOpen == 1) CortarConexion();
    if (LinkSettings.wridirEvent != nullptr) {
        plat::eventClose(LinkSettings.wridirEvent);
        LinkSettings.wridirEvent = nullptr;
    }
}

CScaleLinkApp& theApp() {
    static CScaleLinkApp app;
    return app;
}

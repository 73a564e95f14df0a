// SPDX-License-Identifier: MIT
#include "interface/scale_link_app.h"

#include "core/link_settings.h"
#include "trace/monitor_thread.h"
#include "trace/trace.h"

CScaleLinkApp::CScaleLinkApp(LinkParams& params) {
    UseParams(params);
    params.wridirEvent = plat::eventCreate(true, false);
    if (params.wridirEvent == nullptr) WarnFailedLastError("Wridir Create Event");
    params_ = &params;
}

CScaleLinkApp::~CScaleLinkApp() {
    if (portOpen == 1) CortarConexion();
    if (params_->wridirEvent != nullptr) {
        plat::eventClose(params_->wridirEvent);
        params_->wridirEvent = nullptr;
    }
}

namespace {

// The exported functions' link. The log writer is stopped before the link
// closes, as the library's unload does it.
class DefaultApp final : public CScaleLinkApp {
public:
    DefaultApp() : CScaleLinkApp(LinkSettings) {}
    ~DefaultApp() override {
        if (g_Monitor.IsRunning()) g_Monitor.StopForUnload(false);
    }
};

}  // namespace

CScaleLinkApp& theApp() {
    static DefaultApp app;
    return app;
}

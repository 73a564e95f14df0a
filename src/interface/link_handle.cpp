// SPDX-License-Identifier: MIT
#include "interface/link_handle.h"

#include "trace/monitor_thread.h"

LinkHandle::LinkHandle() : params_(&ownParams_), app_(ownParams_) {}

LinkHandle::LinkHandle(LinkParams& shared) : params_(&shared), app_(shared) {}

LinkHandle::~LinkHandle() = default;

namespace {

// The log writer is stopped before the link closes, as the library's unload
// does it.
class DefaultLinkHandle final : public LinkHandle {
public:
    DefaultLinkHandle() : LinkHandle(LinkSettings) {}
    ~DefaultLinkHandle() override {
        if (g_Monitor.IsRunning()) g_Monitor.StopForUnload(false);
    }
};

}  // namespace

LinkHandle& DefaultHandle() {
    static DefaultLinkHandle handle;
    return handle;
}

CScaleLinkApp& theApp() { return DefaultHandle().app(); }

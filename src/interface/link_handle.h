// SPDX-License-Identifier: MIT
// One handle on a link: the application object with the settings it runs
// with, the trace sink of its calls and what its last failure left. The
// exported functions drive the default handle, which runs with the shared
// settings record; every other handle has settings of its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/link_settings.h"
#include "interface/scale_link_app.h"
#include "trace/trace_scope.h"

class LinkHandle {
public:
    // A handle with settings of its own, at their defaults.
    LinkHandle();
    virtual ~LinkHandle();
    LinkHandle(const LinkHandle&) = delete;
    LinkHandle& operator=(const LinkHandle&) = delete;

    LinkParams& params() { return *params_; }
    CScaleLinkApp& app() { return app_; }

    // The device path the settings point to while the link is open.
    std::string devicePath;
    TraceSink trace;
    uint32_t lastOsError = 0;

protected:
    explicit LinkHandle(LinkParams& shared);

private:
    LinkParams ownParams_;
    LinkParams* params_;
    CScaleLinkApp app_;
};

// The handle of the exported functions, made at its first use.
LinkHandle& DefaultHandle();

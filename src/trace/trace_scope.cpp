// SPDX-License-Identifier: MIT
#include "trace/trace_scope.h"

#include "core/link_settings.h"

namespace {
thread_local const TraceScope* t_scope = nullptr;
}  // namespace

TraceScope::TraceScope(const TraceSink* sink, bool gatewayBytes)
    : sink_(sink), gatewayBytes_(gatewayBytes), outer_(t_scope) {
    t_scope = this;
}

TraceScope::~TraceScope() { t_scope = outer_; }

const TraceSink* CurrentTraceSink() {
    const TraceScope* s = t_scope;
    if (s == nullptr || s->sink_ == nullptr || s->sink_->write == nullptr) return nullptr;
    return s->sink_;
}

bool RenderGatewayBytes() {
    const TraceScope* s = t_scope;
    if (s != nullptr) return s->gatewayBytes_;
    return LinkSettings.deviceType == 0;
}

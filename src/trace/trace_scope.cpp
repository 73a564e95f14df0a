// SPDX-License-Identifier: MIT
#include "trace/trace_scope.h"

#include <atomic>

#include "core/link_settings.h"

namespace {
thread_local const TraceScope* t_scope = nullptr;
// Scopes with a sink, on any thread. A filtered-out trace call asks this
// first: the thread-local lookup costs a function call where the platform
// emulates thread-local storage, and some paths trace every byte.
std::atomic<int> g_sinkScopes{0};

bool HasSink(const TraceSink* sink) { return sink != nullptr && sink->write != nullptr; }
}  // namespace

TraceScope::TraceScope(const TraceSink* sink, bool gatewayBytes)
    : sink_(HasSink(sink) ? sink : nullptr), gatewayBytes_(gatewayBytes), outer_(t_scope) {
    if (sink_ != nullptr) g_sinkScopes.fetch_add(1, std::memory_order_relaxed);
    t_scope = this;
}

TraceScope::~TraceScope() {
    t_scope = outer_;
    if (sink_ != nullptr) g_sinkScopes.fetch_sub(1, std::memory_order_relaxed);
}

const TraceSink* CurrentTraceSink() {
    if (g_sinkScopes.load(std::memory_order_relaxed) == 0) return nullptr;
    const TraceScope* s = t_scope;
    if (s == nullptr || s->sink_ == nullptr || s->sink_->write == nullptr) return nullptr;
    return s->sink_;
}

bool RenderGatewayBytes() {
    const TraceScope* s = t_scope;
    if (s != nullptr) return s->gatewayBytes_;
    return LinkSettings.deviceType == 0;
}

// SPDX-License-Identifier: MIT
#include "trace/trace_scope.h"

#include <atomic>

#include "core/link_settings.h"

namespace {
thread_local const TraceScope* t_scope = nullptr;
// Scopes open on any thread. While there are none (the exported functions
// open none) the thread-local slot is never touched: where the platform
// emulates thread-local storage its lookup costs a function call, on paths
// that trace every byte, and its first use on a thread allocates.
std::atomic<int> g_scopes{0};

bool HasSink(const TraceSink* sink) { return sink != nullptr && sink->write != nullptr; }
}  // namespace

TraceScope::TraceScope(const TraceSink* sink, bool gatewayBytes)
    : sink_(HasSink(sink) ? sink : nullptr), gatewayBytes_(gatewayBytes) {
    g_scopes.fetch_add(1, std::memory_order_relaxed);
    outer_ = t_scope;
    t_scope = this;
}

TraceScope::~TraceScope() {
    t_scope = outer_;
    g_scopes.fetch_sub(1, std::memory_order_relaxed);
}

const TraceSink* CurrentTraceSink() {
    if (g_scopes.load(std::memory_order_relaxed) == 0) return nullptr;
    const TraceScope* s = t_scope;
    if (s == nullptr || s->sink_ == nullptr || s->sink_->write == nullptr) return nullptr;
    return s->sink_;
}

bool RenderGatewayBytes() {
    const TraceScope* s = g_scopes.load(std::memory_order_relaxed) == 0 ? nullptr : t_scope;
    if (s != nullptr) return s->gatewayBytes_;
    return LinkSettings.deviceType == 0;
}

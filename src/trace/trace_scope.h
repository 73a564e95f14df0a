// SPDX-License-Identifier: MIT
// The trace of one link besides the shared log. While a scope is active on a
// thread, every trace line that thread makes also goes to the scope's sink,
// whatever the shared log's filter says, and frames are rendered for the
// scope's kind of link. Links other than the default one run their calls
// inside such a scope; one link is used by one thread at a time, so a scope
// never sees another link's lines.
#pragma once

#include <cstddef>

// A line as the log would show it, CR LF included, without its message number.
typedef void (*TraceSinkFunction)(void* user, int level, int kind, const char* line, size_t length);

struct TraceSink {
    TraceSinkFunction write = nullptr;  // null: the scope adds no sink
    void* user = nullptr;
};

class TraceScope {
public:
    // sink may be null. gatewayBytes chooses how frames are rendered: as the
    // gateway box's text or as Direct byte pairs.
    TraceScope(const TraceSink* sink, bool gatewayBytes);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const TraceSink* sink_;
    bool gatewayBytes_;
    const TraceScope* outer_;
    friend const TraceSink* CurrentTraceSink();
    friend bool RenderGatewayBytes();
};

// The sink of the innermost scope on this thread with a function, or null.
const TraceSink* CurrentTraceSink();
// Whether frames traced now are gateway text: the scope's choice, or the
// shared settings' device type outside any scope.
bool RenderGatewayBytes();

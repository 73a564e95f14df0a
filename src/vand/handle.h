// SPDX-License-Identifier: MIT
// The handle of the context API and the frame of every call made on one.
#pragma once

#include <new>

#include "vand.h"
#include "interface/link_handle.h"
#include "platform/platform.h"
#include "trace/trace_scope.h"

struct vand : LinkHandle {
    // The caller's trace function, reached through the handle's sink.
    vand_trace_fn traceFn = nullptr;
    void* traceUser = nullptr;
    // The text of the caller's record lines (vand_set_text_encoding).
    vand_text_encoding textEncoding = VAND_TEXT_CP1252;
};

namespace vandapi {

// Codes that a failed system call stands behind; the others (a refusal, a
// time-out) would only show what a routine non-blocking read left behind.
inline bool FromSystemCall(int code) {
    switch (code) {
        case VAND_E_NO_LINK:
        case VAND_E_SETTINGS:
        case VAND_E_PURGE:
        case VAND_E_LINK_LOST:
        case VAND_E_CONNECT:
        case VAND_E_BITMAP:
        case VAND_E_INTERNAL:
            return true;
        default:
            return false;
    }
}

// Runs f on the handle: the handle's trace scope is set for the call, the
// system error of a failure is kept, and nothing thrown reaches the caller.
template <typename F>
int Call(vand_t* h, F&& f) {
    if (h == nullptr) return VAND_E_ARGUMENT;
    try {
        const bool gateway = h->app().GatewayInUse();
        TraceScope scope(&h->trace, gateway);
        plat::setLastError(0);
        const int result = f(*h);
        if (FromSystemCall(result)) h->lastOsError = plat::lastError();
        return result;
    } catch (const std::bad_alloc&) {
        return VAND_E_INTERNAL;
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

// Mode as the operations take it: 'S' or 'T', lower case as upper case; 0
// for any other value, which a handle refuses rather than take it for 'S'.
inline int Mode(char mode) {
    switch (mode) {
        case 'S':
        case 's': return 'S';
        case 'T':
        case 't': return 'T';
        default: return 0;
    }
}

// As Call, for a function that addresses a scale: f gets the mode as the
// operations take it, and a mode that is neither S nor T is refused before
// anything is sent.
template <typename F>
int CallWithMode(vand_t* h, char mode, F&& f) {
    const int m = Mode(mode);
    if (m == 0) return VAND_E_ARGUMENT;
    return Call(h, [&](vand_t& self) { return f(self, m); });
}

}  // namespace vandapi

// SPDX-License-Identifier: MIT
// Opening, closing and the settings of a handle.
#include <cstdio>
#include <cstring>
#include <new>

#include "vand/handle.h"
#include "vand/line_options.h"
#include "trace/trace.h"
#include "vanddll.h"

namespace {

// Format must hold exactly one %s, since name is always passed; a message with nothing to name
// ends in %s and passes "". A long name is cut to the size of the message.
void Fail(vand_error* err, int code, int os, const char* format, const char* name) {
    if (err == nullptr) return;
    err->code = code;
    err->os_error = os;
    std::snprintf(err->message, sizeof err->message, format, name != nullptr ? name : "(null)");
}

void Succeed(vand_error* err) {
    if (err == nullptr) return;
    err->code = VAND_OK;
    err->os_error = 0;
    err->message[0] = '\0';
}

// Makes a handle with no link open yet. On a failed allocation err is already filled, so the
// callers just return null.
vand_t* NewHandle(vand_error* err) {
    vand_t* h = new (std::nothrow) vand;
    if (h == nullptr) Fail(err, VAND_E_INTERNAL, 0, "out of memory opening %s", "a link");
    if (h != nullptr) {
        h->trace.user = h;
        h->params().millisecondTimeouts = true;
    }
    return h;
}

// Every argument is checked before the handle exists, so the early returns have nothing to free.
// From NewHandle on, each failure runs down to the vand_close at the end.
vand_t* OpenSerial(const char* device, int baud, const char* framing, int32_t deviceType, vand_error* err) {
    if (device == nullptr || *device == '\0') {
        Fail(err, VAND_E_ARGUMENT, 0, "no serial device given%s", "");
        return nullptr;
    }
    const int baudIndex = BaudIndexOf(baud);
    if (baudIndex < 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%d", baud);
        Fail(err, VAND_E_BAUD, 0, "no line speed %s: use 110 to 256000 as listed in vand.h", text);
        return nullptr;
    }
    LinkParams line;
    // Parsed into a local first, because the handle whose params take the values is not made yet.
    // A null framing cannot fail, so the message below has a text to show.
    if (!ParseFraming(framing, &line)) {
        Fail(err, VAND_E_FRAMING, 0, "framing \"%s\" is not data bits 5-8, parity N/E/O/M/S, stop bits 1, 1.5 or 2",
             framing);
        return nullptr;
    }
    vand_t* h = NewHandle(err);
    if (h == nullptr) return nullptr;
    try {
        LinkParams& p = h->params();
        p.baudIndex = static_cast<uint32_t>(baudIndex);
        p.dataBitsIndex = line.dataBitsIndex;
        p.parityIndex = line.parityIndex;
        p.stopBitsIndex = line.stopBitsIndex;
        p.deviceType = deviceType;
        const unsigned com = ComNumberOf(device);
        if (com != 0) {
            // Port indexes count from 0: "COM3" is index 2.
            p.portIndex = com - 1;
        } else {
            // The params hold a bare pointer into the handle's own string, so h->devicePath must
            // not change while they are in use.
            h->devicePath = device;
            p.devicePath = h->devicePath.c_str();
        }
        // Cleared so that an error left by earlier work on this thread is not reported as the
        // reason for this failure.
        plat::setLastError(0);
        int32_t result;
        {
            // Device type 0 is the gateway, as vand_open_gateway passes it; the scope's second
            // argument says so to the trace.
            TraceScope scope(&h->trace, deviceType == 0);
            result = h->app().OpenSerialLink();
        }
        if (result == VAND_OK) {
            Succeed(err);
            return h;
        }
        // Fetched before the message is formatted and the handle closed, as either may change the
        // system's last error.
        const int os = static_cast<int>(plat::lastError());
        if (result == VANDDLL_E_SETTINGS) {
            Fail(err, VAND_E_SETTINGS, os, "the device %s does not take these line settings", device);
        } else {
            Fail(err, VAND_E_DEVICE, os, "cannot open the serial device %s", device);
        }
    } catch (...) {
        Fail(err, VAND_E_INTERNAL, 0, "internal failure opening %s", device);
    }
    // Reached after a refused open as well as after an exception. It frees the handle and leaves
    // err as Fail filled it.
    vand_close(h);
    return nullptr;
}

// Self is the vand pointer stored in trace.user, and must be exactly that for the cast back from
// void* to hold. The length is dropped: the caller's function gets the line without it.
void ToCallersTrace(void* self, int level, int kind, const char* line, size_t) {
    vand_t* handle = static_cast<vand_t*>(self);
    handle->traceFn(handle->traceUser, level, kind, line);
}

}  // namespace

extern "C" {

vand_t* vand_open_udp(const char* host, unsigned port, vand_error* err) {
    if (host == nullptr || *host == '\0') {
        Fail(err, VAND_E_ARGUMENT, 0, "no host given%s", "");
        return nullptr;
    }
    if (port < 1 || port > 65535) {
        Fail(err, VAND_E_RANGE, 0, "port outside 1 to 65535 for %s", host);
        return nullptr;
    }
    char address[64];
    bool resolved = false;
    // The socket library is started just for the lookup, and each successful start is paired with
    // one cleanup. If it does not start, the caller sees the same VAND_E_HOST as for an unknown
    // name.
    if (plat::socketStartup() == 0) {
        resolved = plat::resolveIpv4(host, address, sizeof address);
        (void)plat::socketCleanup();
    }
    if (!resolved) {
        Fail(err, VAND_E_HOST, 0, "cannot resolve %s to an IPv4 address", host);
        return nullptr;
    }
    vand_t* h = NewHandle(err);
    if (h == nullptr) return nullptr;
    try {
        plat::setLastError(0);
        int32_t result;
        {
            TraceScope scope(&h->trace, false);
            result = h->app().OpenSocketLink(address, 0, static_cast<int32_t>(port));
        }
        if (result == VAND_OK) {
            Succeed(err);
            return h;
        }
        Fail(err, VAND_E_CONNECT, static_cast<int>(plat::lastError()), "cannot set up the UDP link to %s", host);
    } catch (...) {
        Fail(err, VAND_E_INTERNAL, 0, "internal failure opening %s", host);
    }
    vand_close(h);
    return nullptr;
}

vand_t* vand_open_serial(const char* device, int baud, const char* framing, vand_error* err) {
    return OpenSerial(device, baud, framing, 1, err);
}

vand_t* vand_open_gateway(const char* device, int baud, const char* framing, vand_error* err) {
    return OpenSerial(device, baud, framing, 0, err);
}

// Takes a handle in any state, including one whose open failed: each kind of link is closed only
// if its flag says it is in use. The delete stands outside the try block so that the trace scope,
// which was given the address of h->trace, has ended before the handle goes.
void vand_close(vand_t* h) {
    if (h == nullptr) return;
    try {
        TraceScope scope(&h->trace, h->app().GatewayInUse());
        if (h->app().ethernetInUse != 0) (void)h->app().CloseSocketLink();
        if (h->app().portOpen != 0) (void)h->app().CloseSerialLink();
    } catch (...) {
        // The handle goes all the same.
    }
    delete h;
}

// Both values are checked before either is stored, so a refused call changes nothing. The limits
// themselves are allowed: 100 and 600000 ms, 0 and 100 retries.
int vand_set_timeouts(vand_t* h, int timeout_ms, int retries) {
    if (h == nullptr) return VAND_E_ARGUMENT;
    if (timeout_ms < 100 || timeout_ms > 600000 || retries < 0 || retries > 100) return VAND_E_ARGUMENT;
    h->params().timeoutMs = timeout_ms;
    h->params().retries = retries;
    return VAND_OK;
}

int vand_set_trace(vand_t* h, vand_trace_fn fn, void* user) {
    if (h == nullptr) return VAND_E_ARGUMENT;
    h->traceFn = fn;
    h->traceUser = user;
    h->trace.user = h;
    // The sink is set only together with a function, so ToCallersTrace does not have to test
    // traceFn for null.
    h->trace.write = fn == nullptr ? nullptr : &ToCallersTrace;
    return VAND_OK;
}

// vandapi::Call stores this value only for the codes FromSystemCall names and does not reset it on
// success, so it is meaningful just after such a failure. A failed open has no handle to ask and
// reports through err->os_error.
int vand_last_os_error(const vand_t* h) { return h == nullptr ? 0 : static_cast<int>(h->lastOsError); }

}  // extern "C"

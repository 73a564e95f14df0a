// SPDX-License-Identifier: MIT
#include "link_open.h"

#include "fleet.h"
#include "ports.h"

// Opens the one link the options name and records the attempt in the CommandResult, whether it
// succeeds or not. A UDP address wins over a serial device when both are given, and the caller
// owns the handle returned.
vand_t* OpenLink(const LinkOptions& o, CommandResult* r, bool* named) {
    *named = !o.udp.empty() || o.serial();
    if (!*named) return nullptr;
    vand_error err{};
    vand_t* h = nullptr;
    std::string subject;
    if (!o.udp.empty()) {
        ScaleAddress a;
        std::string why;
        // The option's check parsed it already.
        (void)ParseScaleAddress(o.udp, &a, &why);
        r->name = "vand_open_udp";
        r->arguments = {{"host", a.host}, {"port", a.port}};
        subject = a.text();
        h = vand_open_udp(a.host.c_str(), a.port, &err);
    } else {
        // A device name goes before the number; with com 3 and no device it is "COM3".
        const std::string device = !o.device.empty() ? o.device : "COM" + std::to_string(o.com);
        const bool gateway = o.deviceType == 0;
        r->name = gateway ? "vand_open_gateway" : "vand_open_serial";
        r->arguments = {{"device", device}, {"baud", o.baud}, {"framing", o.framing}};
        subject = device;
        h = gateway ? vand_open_gateway(device.c_str(), o.baud, o.framing.c_str(), &err)
                    : vand_open_serial(device.c_str(), o.baud, o.framing.c_str(), &err);
    }
    // err is read only when there is no handle, as a success need not fill it.
    r->code = h != nullptr ? VAND_OK : err.code;
    r->ok = h != nullptr;
    r->meaning = vand_strerror(r->code);
    if (h == nullptr) {
        r->meaning += ": " + subject;
        if (err.os_error != 0) r->meaning += ": " + SystemErrorText(err.os_error);
    }
    return h;
}

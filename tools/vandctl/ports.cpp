// SPDX-License-Identifier: MIT
#include "ports.h"

#include <cstdio>
#include <cstring>

#include "json_output.h"

#ifdef _WIN32
#include <windows.h>

#include "ports_win32.h"
#endif
#ifdef VANDCTL_HAVE_SERIALPORT
#include <libserialport.h>
#endif

// Gives the system's words for an error number and prints the list of serial devices. Which code
// does so is settled when building: ListPorts uses libserialport if it is there, even on Windows,
// then the Windows list, and otherwise reports that it cannot list ports. Plain output is printed
// port by port, while JSON is gathered first and printed as one document.
std::string SystemErrorText(int error) {
#ifdef _WIN32
    // Zeroed so that a failed FormatMessageA leaves an empty text, which ends as "error" and the
    // number.
    char text[256] = {0};
    // No arguments are passed for placeholders such as %1, so they must be left as they are.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                   text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break, which would spoil a line they
    // are put into.
    std::string why = text;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) why.pop_back();
    return why.empty() ? "error " + std::to_string(error) : why;
#else
    return std::strerror(error);
#endif
}

bool ListPorts(bool json) {
#ifdef VANDCTL_HAVE_SERIALPORT
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) {
        std::fprintf(stderr, "vandctl: the serial ports cannot be listed\n");
        return false;
    }
    Json list = Json::array();
    for (sp_port** p = ports; *p != nullptr; ++p) {
        // May be null: the plain line then has no tab, and JSON gets null.
        const char* description = sp_get_port_description(*p);
        if (json) {
            Json port;
            port["port"] = ValidUtf8(sp_get_port_name(*p));
            port["description"] = description ? Json(ValidUtf8(description)) : Json(nullptr);
            list.push_back(std::move(port));
        } else {
            std::printf("%s%s%s\n", sp_get_port_name(*p), description ? "\t" : "", description ? description : "");
        }
    }
    // Names and descriptions belong to the port list, so it is freed only after the last use of
    // them.
    sp_free_port_list(ports);
    if (json) std::printf("%s\n", JsonLine(list).c_str());
    return true;
#elif defined(_WIN32)
    std::vector<WindowsSerialPort> ports;
    // On failure the vector may already hold some ports; they are not printed.
    if (!WindowsSerialPorts(ports)) {
        std::fprintf(stderr, "vandctl: the serial ports cannot be listed\n");
        return false;
    }
    Json list = Json::array();
    for (const auto& port : ports) {
        if (json) {
            Json entry;
            entry["port"] = ValidUtf8(port.name);
            entry["description"] = ValidUtf8(port.device);
            list.push_back(std::move(entry));
        } else {
            std::printf("%s\t%s\n", port.name.c_str(), port.device.c_str());
        }
    }
    // Without any port this still prints a document, an empty array, while plain output prints
    // nothing.
    if (json) std::printf("%s\n", JsonLine(list).c_str());
    return true;
#else
    (void)json;
    std::fprintf(stderr, "vandctl: this build cannot list serial ports\n");
    return false;
#endif
}

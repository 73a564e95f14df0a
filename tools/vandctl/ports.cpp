// SPDX-License-Identifier: MIT
#include "ports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef VANDCTL_HAVE_SERIALPORT
#include <libserialport.h>
#endif

std::string ComDevice(int com) {
#ifdef _WIN32
    return "COM" + std::to_string(com);
#else
    const std::string var = "VANDDLL_COM" + std::to_string(com);
    const char* mapped = std::getenv(var.c_str());
    return mapped != nullptr && *mapped != '\0' ? mapped : "/dev/ttyS" + std::to_string(com - 1);
#endif
}

void SetComDevice(int com, const std::string& path) {
    const std::string var = "VANDDLL_COM" + std::to_string(com);
#ifdef _WIN32
    _putenv_s(var.c_str(), path.c_str());
#else
    setenv(var.c_str(), path.c_str(), 1);
#endif
}

std::string OpenError(const std::string& device) {
#ifdef _WIN32
    const std::string name = "\\\\.\\" + device;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return "";
    }
    char text[256] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string why = text;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) why.pop_back();
    return why.empty() ? "cannot be opened" : why;
#else
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    return std::strerror(errno);
#endif
}

bool ListPorts() {
#ifdef VANDCTL_HAVE_SERIALPORT
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) {
        std::fprintf(stderr, "vandctl: the serial ports cannot be listed\n");
        return false;
    }
    for (sp_port** p = ports; *p != nullptr; ++p) {
        const char* description = sp_get_port_description(*p);
        std::printf("%s%s%s\n", sp_get_port_name(*p), description ? "\t" : "", description ? description : "");
    }
    sp_free_port_list(ports);
    return true;
#else
    std::fprintf(stderr, "vandctl: this build cannot list serial ports\n");
    return false;
#endif
}

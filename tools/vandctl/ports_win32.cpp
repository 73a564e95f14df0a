// SPDX-License-Identifier: MIT
#include "ports_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace {

// "COM10" sorts as 10 after "COM9"; other names after every COM port.
std::tuple<int, long, std::string> orderOf(const WindowsSerialPort& port) {
    const std::string& n = port.name;
    if (n.size() > 3 && n.size() < 12 && _strnicmp(n.c_str(), "COM", 3) == 0 &&
        std::all_of(n.begin() + 3, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {0, std::strtol(n.c_str() + 3, nullptr, 10), n};
    return {1, 0, n};
}

}  // namespace

bool WindowsSerialPorts(std::vector<WindowsSerialPort>& ports) {
    ports.clear();
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    // Names and ports longer than these are no serial port's; such a value is
    // passed over, as is one that is not a text.
    char name[256];
    char data[256];
    bool ok = true;
    for (DWORD index = 0; index < 4096; ++index) {
        DWORD nameLength = sizeof name;
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG got = RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &dataLength);
        if (got == ERROR_NO_MORE_ITEMS) break;
        if (got == ERROR_MORE_DATA) continue;
        if (got != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        if (type != REG_SZ) continue;
        // The stored text need not end in a NUL.
        data[dataLength] = '\0';
        const std::string port(data, strnlen(data, dataLength));
        if (port.empty()) continue;
        ports.push_back({port, std::string(name, nameLength)});
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(),
              [](const WindowsSerialPort& a, const WindowsSerialPort& b) { return orderOf(a) < orderOf(b); });
    return ok;
}

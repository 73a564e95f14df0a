// SPDX-License-Identifier: MIT
// The serial ports of a Windows system, as its serial drivers list them.
#pragma once

#include <string>
#include <vector>

struct WindowsSerialPort {
    std::string name;    // "COM3"
    std::string device;  // the driver's device, "\Device\Serial2"
};

// The ports of HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM in the order
// of their numbers (COM2 before COM10); false when the key cannot be read. A
// system without serial ports has no such key: that is an empty list.
bool WindowsSerialPorts(std::vector<WindowsSerialPort>& ports);

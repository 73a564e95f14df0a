// SPDX-License-Identifier: MIT
// Serial ports as vandctl sees them: the device behind a COM number, the
// system's reason when it cannot be opened, and the list of serial devices.
#pragma once

#include <string>

// The device the library opens for COM<com>.
std::string ComDevice(int com);
// Makes the library open path for COM<com>.
void SetComDevice(int com, const std::string& path);
// The system's error text for opening device, or "" when it opens.
std::string OpenError(const std::string& device);
// Prints the serial devices, one a line; false when they cannot be listed.
bool ListPorts();

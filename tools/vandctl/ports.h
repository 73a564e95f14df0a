// SPDX-License-Identifier: MIT
// Serial ports as vandctl sees them: the system's words for an error number
// of opening one, and the list of serial devices.
#pragma once

#include <string>

// The system's text for the error number an open failed with (errno, or
// GetLastError on Windows).
std::string SystemErrorText(int error);
// Prints the serial devices, one a line with its description after a tab,
// or with json one document: an array of objects of port and description
// (null when the system has none). false when they cannot be listed.
bool ListPorts(bool json);

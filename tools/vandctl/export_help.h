// SPDX-License-Identifier: MIT
// What vandctl help EXPORT says of an export and of each of its arguments,
// one line each, as a newcomer reads them beside the usage line.
#pragma once

#include <string>

// What the export does, or null for a name it does not know.
const char* ExportMeaning(const std::string& exportName);
// What the argument means for the export, or null when nothing is said of it.
const char* ArgumentMeaning(const std::string& exportName, const std::string& argument);

// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vandd {

// Whether text is an RFC 3339 date-time: 2026-12-24T06:00:00Z, with an
// optional fraction of a second and Z or an offset such as +01:00.
bool isRfc3339(const std::string& text);

}  // namespace vandd

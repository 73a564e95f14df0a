// SPDX-License-Identifier: MIT
// Times as the service keeps them: milliseconds since the epoch (UTC) in
// the database, RFC 3339 in what it shows.
#pragma once

#include <cstdint>
#include <string>

namespace vandd {

int64_t NowMs();
// "2026-12-25T06:00:00Z"; empty for 0.
std::string Rfc3339(int64_t ms);
// Takes "YYYY-MM-DDTHH:MM:SS[.fff](Z|+HH:MM|-HH:MM)"; false for anything else.
bool ParseRfc3339(const std::string& text, int64_t& ms);
// The next moment after now at local time "HH:MM".
int64_t NextLocalTime(int64_t nowMs, const std::string& hhmm);

}  // namespace vandd

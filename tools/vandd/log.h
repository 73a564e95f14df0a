// SPDX-License-Identifier: MIT
// One line per event on stderr: time, then words (job, scale, outcome).
// The lines are whole however the workers interleave.
#pragma once

#include <string>

namespace vandd {

void Log(const std::string& line);
// Turns the log off (the tests) or on.
void SetLogQuiet(bool quiet);

}  // namespace vandd

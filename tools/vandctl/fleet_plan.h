// SPDX-License-Identifier: MIT
// push --dry-run: the lines of the text each scale would be sent, told by
// the mode, scale and record each line begins with ("S 05 000201 ...").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Line numbers (from 1, as CountLines counts them) of the lines for mode and
// scale whose record is within first..last.
std::vector<size_t> LinesFor(const std::string& text, char mode, int scale, int first, int last);

// 1-3,5,7-9; "none" for no line.
std::string LineRanges(const std::vector<size_t>& lines);

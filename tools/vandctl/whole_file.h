// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Writes text to path whole: a file beside it, renamed over it once complete,
// so that a reader finds the old file or the new one and never half of one.
// Only a regular file (or a link to one, which stays a link) is replaced, and
// it keeps its permission bits; a directory, device or pipe at the path is
// refused before anything is written. False with *why set on failure.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* why);

// SPDX-License-Identifier: MIT
// The bearer token of the API: one secret in a file only its owner reads.
#pragma once

#include <string>

namespace vandd::http {

// Reads the token from path; when there is no file, makes a random one
// (32 bytes from the kernel, in hex) in a new file of mode 0600, whatever the
// umask, and sets created. False with error set otherwise.
bool loadOrCreateToken(const std::string& path, std::string& token, bool& created, std::string& error);

// Whether header is "Bearer " followed by token, in time that depends only
// on the lengths.
bool bearerMatches(const std::string& header, const std::string& token);

}  // namespace vandd::http

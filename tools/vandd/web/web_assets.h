// SPDX-License-Identifier: MIT
// The web page's files, built into the program so that the service needs no
// web server and nothing from the internet to show its page.
#pragma once

#include <cstddef>
#include <string_view>

namespace vandd {

struct WebAsset {
    const char* path;          // as requested: "/index.html", "/assets/app.js", ...
    const char* contentType;   // for the Content-Type header
    const unsigned char* data;
    std::size_t size;
};

// The file served at path ("/" is the page itself), or null. Paths are
// matched whole: nothing outside the table is ever reached.
const WebAsset* FindWebAsset(std::string_view path);

}  // namespace vandd

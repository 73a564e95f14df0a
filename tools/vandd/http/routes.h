// SPDX-License-Identifier: MIT
#pragma once

#include "router.h"
#include "service.h"

namespace vandd::http {

// Every route of the API, on service.
void addRoutes(Router& router, Service& service);

// The deepest nesting of arrays and objects in text, JSON's strings skipped;
// bounded work, no recursion, whatever the text.
size_t jsonDepth(const std::string& text);

}  // namespace vandd::http

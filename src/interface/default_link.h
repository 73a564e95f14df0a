// SPDX-License-Identifier: MIT
// The lock of the default link, the one link that the exported functions
// drive. Every export holds it for its whole duration, so a second caller
// waits for the first instead of running into the same link and context.
#pragma once

#include "platform/platform.h"

// A function-local static: first taken before an export touches anything
// else of the library, so it is built before the application object and
// outlives it and everything else that the unload may still run.
plat::Lock& DefaultLinkLock();

// SPDX-License-Identifier: MIT
#include "interface/default_link.h"

// Builds one lock on the first call, once even when threads race.
plat::Lock& DefaultLinkLock() {
    static plat::Lock lock;
    return lock;
}

// SPDX-License-Identifier: MIT
/* Calls the installed library through its public header: the settings calls
 * answer without a link, and a command is refused with 1. */
#include <stdio.h>

#include "vanddll.h"

int main(void) {
    const int keep[4] = {-1, -1, -1, -1};
    char buffer[256];
    int failures = 0;
    if (settimeouts(-1, -1, -1) != 1) { puts("settimeouts did not return 1"); ++failures; }
    if (setparams(keep) != 0) { puts("setparams did not return 0"); ++failures; }
    if (plr('S', 1, 1, 1, buffer, 0) != 1) { puts("plr without a link did not return 1"); ++failures; }
    if (failures == 0) puts("consumer: ok");
    return failures == 0 ? 0 : 1;
}

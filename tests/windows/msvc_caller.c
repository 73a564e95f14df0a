/* SPDX-License-Identifier: MIT */
/* A caller as Microsoft's compiler builds it, linked with VandDll.lib and
 * vand.lib alone: every function of both headers is referred to, so the link
 * fails on any name the import libraries do not resolve. It has no C runtime
 * (none is at hand where it is built), hence its own entry point; run, it
 * calls a few functions through the libraries and answers 0 when each gives
 * what its header promises. */
#include "vanddll.h"
#include "vand.h"

#define VANDDLL_EXPORT(name, ordinal, arguments, names) (const void *)&name,
static const void *const kVandDll[] = {
#include "interface/export_table.inc"
};
#undef VANDDLL_EXPORT

/* (const void *)&vand_..., for each function of vand.h; made by the build. */
#include "msvc_vand_functions.h"
static const void *const kVand[] = {VAND_FUNCTIONS};

int vand_msvc_entry(void) {
    static const int keep[4] = {-1, -1, -1, -1};
    const char *version;
    unsigned i;
    for (i = 0; i < sizeof kVandDll / sizeof kVandDll[0]; ++i)
        if (kVandDll[i] == 0) return 10;
    for (i = 0; i < sizeof kVand / sizeof kVand[0]; ++i)
        if (kVand[i] == 0) return 11;
    /* stdcall: the callee removes its arguments, which a mismatch of the
     * caller's convention and the library's would leave on the stack. */
    if (settimeouts(-1, -1, -1) != 1) return 12;
    if (setparams(0) != VANDDLL_E_NULL_ARGUMENT) return 13;
    if (setparams(keep) != VANDDLL_OK) return 14;
    version = vand_version();
    if (version == 0 || version[0] != '0' + VAND_VERSION_MAJOR || version[1] != '.') return 15;
    if (vand_strerror(VAND_OK) == 0) return 16;
    return 0;
}

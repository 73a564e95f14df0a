// SPDX-License-Identifier: MIT
// Entry point of VandDll.dll. At process detach the trace log is stopped and
// written here, before the runtime runs the static destructors: those run
// under the loader lock as well, but by then nothing may be left that waits
// for a thread.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH) {
        // reserved is set when the process itself is ending.
        plat::runUnloadHandler(reserved != nullptr);
    }
    return TRUE;
}

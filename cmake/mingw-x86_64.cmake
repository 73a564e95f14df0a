# SPDX-License-Identifier: MIT
# Cross-build of the 64-bit Windows DLL with Debian's mingw-w64 (posix threads).
set(VANDDLL_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

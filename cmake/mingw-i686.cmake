# SPDX-License-Identifier: MIT
# Cross-build of the 32-bit Windows DLL with Debian's mingw-w64 (posix threads).
set(VANDDLL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

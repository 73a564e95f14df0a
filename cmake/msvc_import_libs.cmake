# SPDX-License-Identifier: MIT
# Import libraries for callers built with Microsoft's tools: VandDll.lib and
# vand.lib, made by llvm-dlltool beside the DLLs. An MSVC caller of the 32-bit
# DLL refers to a stdcall function as _name@bytes and to a C function as
# _name; the DLLs export the plain names, so the library maps the one onto the
# other. On x86-64 names are never decorated.
find_program(VANDDLL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(NOT VANDDLL_LLVM_DLLTOOL)
  message(STATUS "llvm-dlltool not found: no import libraries for MSVC callers")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(machine i386:x86-64)
  set(vanddll_def ${PROJECT_BINARY_DIR}/exports/vanddll.def)
  set(kill_at "")
else()
  set(machine i386)
  # The decorated names; -k leaves the DLL's own undecorated names to import.
  set(vanddll_def ${PROJECT_BINARY_DIR}/exports/vanddll-stdcall.def)
  set(kill_at -k)
endif()

# vand.dll's names are the functions that vand.h declares.
include(${PROJECT_SOURCE_DIR}/tests/vand_api_names.cmake)
read_vand_api_names(${PROJECT_SOURCE_DIR}/include/vand.h vand_names)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vand.h)
list(JOIN vand_names "\n    " vand_exports)
set(vand_def ${PROJECT_BINARY_DIR}/exports/vand.def)
file(CONFIGURE OUTPUT ${vand_def} CONTENT "LIBRARY vand.dll\nEXPORTS\n    ${vand_exports}\n")

set(VANDDLL_MSVC_LIB ${PROJECT_BINARY_DIR}/VandDll.lib)
set(VAND_MSVC_LIB ${PROJECT_BINARY_DIR}/vand.lib)
add_custom_command(OUTPUT ${VANDDLL_MSVC_LIB}
                   COMMAND ${VANDDLL_LLVM_DLLTOOL} -m ${machine} ${kill_at} -d ${vanddll_def} -D VandDll.dll
                           -l ${VANDDLL_MSVC_LIB}
                   DEPENDS VandDll_export_files ${vanddll_def}
                   COMMENT "Making VandDll.lib for MSVC callers"
                   VERBATIM)
add_custom_command(OUTPUT ${VAND_MSVC_LIB}
                   COMMAND ${VANDDLL_LLVM_DLLTOOL} -m ${machine} -d ${vand_def} -D vand.dll -l ${VAND_MSVC_LIB}
                   DEPENDS ${vand_def}
                   COMMENT "Making vand.lib for MSVC callers"
                   VERBATIM)
add_custom_target(msvc_import_libs ALL DEPENDS ${VANDDLL_MSVC_LIB} ${VAND_MSVC_LIB})

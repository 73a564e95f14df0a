# SPDX-License-Identifier: MIT
# This tree's half of the Windows release bundle (target windows_bundle): a
# folder bundle/win32 or bundle/win64 with the DLLs, vandctl.exe, their
# import libraries (MinGW's .dll.a, MSVC's .lib) and the .def. The binaries
# are stripped; each one's debug information is in NAME.debug beside it,
# linked by name (.gnu_debuglink), for support. pack_windows_bundle.cmake puts
# both folders, the headers and the documents into the zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(arch win64)
else()
  set(arch win32)
endif()
set(stage ${PROJECT_BINARY_DIR}/bundle/${arch})
set(VANDDLL_BUNDLE_STAMP ${PROJECT_BINARY_DIR}/bundle/${arch}.stamp)
if(NOT CMAKE_OBJCOPY)
  find_program(CMAKE_OBJCOPY NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objcopy REQUIRED)
endif()

set(strip_commands "")
foreach(target VandDll vand vandctl)
  list(APPEND strip_commands
       COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${stage}/$<TARGET_FILE_NAME:${target}>.debug
       COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${stage}/$<TARGET_FILE_NAME:${target}>.debug
               $<TARGET_FILE:${target}> ${stage}/$<TARGET_FILE_NAME:${target}>)
endforeach()
set(msvc_libs "")
if(TARGET msvc_import_libs)
  set(msvc_libs ${PROJECT_BINARY_DIR}/VandDll.lib ${PROJECT_BINARY_DIR}/vand.lib)
endif()

add_custom_command(
  OUTPUT ${VANDDLL_BUNDLE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:VandDll> $<TARGET_LINKER_FILE:vand>
          ${PROJECT_BINARY_DIR}/exports/vanddll.def ${msvc_libs} ${stage}/
  ${strip_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${VANDDLL_BUNDLE_STAMP}
  DEPENDS VandDll vand vandctl
  COMMENT "Staging the ${arch} folder of the Windows bundle"
  VERBATIM)
add_custom_target(windows_bundle ALL DEPENDS ${VANDDLL_BUNDLE_STAMP})
if(TARGET msvc_import_libs)
  add_dependencies(windows_bundle msvc_import_libs)
endif()

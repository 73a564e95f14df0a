# SPDX-License-Identifier: MIT
# The DLL's module definition and the shared object's version script, made at
# build time from the export table and handed to the linker of a target.

set(VANDDLL_EXPORT_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})

function(vanddll_export_files target)
  set(table ${PROJECT_SOURCE_DIR}/src/interface/export_table.inc)
  set(def ${PROJECT_BINARY_DIR}/exports/vanddll.def)
  set(map ${PROJECT_BINARY_DIR}/exports/vanddll.map)
  set(stdcall ${PROJECT_BINARY_DIR}/exports/vanddll-stdcall.def)
  add_custom_command(OUTPUT ${def} ${map} ${stdcall}
                     COMMAND ${CMAKE_COMMAND} -DTABLE=${table} -DDEF=${def} -DMAP=${map} -DSTDCALL_DEF=${stdcall}
                             -P ${VANDDLL_EXPORT_SCRIPTS}/write_export_files.cmake
                     DEPENDS ${table} ${VANDDLL_EXPORT_SCRIPTS}/write_export_files.cmake
                             ${VANDDLL_EXPORT_SCRIPTS}/export_table.cmake
                     COMMENT "Writing the export files from the export table"
                     VERBATIM)
  add_custom_target(${target}_export_files DEPENDS ${def} ${map})
  add_dependencies(${target} ${target}_export_files)
  if(WIN32)
    target_link_options(${target} PRIVATE ${def})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
  endif()
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The linker's import library holds the undecorated names that --kill-at
    # leaves in the DLL, which no 32-bit caller's stdcall references match:
    # it is replaced by one made from the decorated names, which is what the
    # build's own callers link, what is installed and what the bundle holds.
    # On x86-64 names are never decorated, and the linker's library is right.
    find_program(VANDDLL_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool REQUIRED)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${VANDDLL_DLLTOOL} --kill-at --input-def ${stdcall} --dllname $<TARGET_FILE_NAME:${target}>
                               --output-lib $<TARGET_LINKER_FILE:${target}>
                       COMMENT "Making the import library for stdcall callers"
                       VERBATIM)
  elseif(NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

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
    # The linker's import library holds the undecorated names that --kill-at
    # leaves in the DLL, which no 32-bit caller's stdcall references match:
    # callers that link get one made from the decorated names.
    find_program(VANDDLL_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool)
    if(VANDDLL_DLLTOOL)
      set(implib ${PROJECT_BINARY_DIR}/exports/libVandDll.dll.a)
      add_custom_command(OUTPUT ${implib}
                         COMMAND ${VANDDLL_DLLTOOL} --kill-at --input-def ${stdcall} --dllname VandDll.dll
                                 --output-lib ${implib}
                         DEPENDS ${stdcall}
                         COMMENT "Making the import library for stdcall callers"
                         VERBATIM)
      add_custom_target(${target}_import_library DEPENDS ${implib})
      add_library(${target}_callers INTERFACE)
      add_dependencies(${target}_callers ${target}_import_library ${target})
      target_link_libraries(${target}_callers INTERFACE ${implib})
      target_include_directories(${target}_callers INTERFACE ${PROJECT_SOURCE_DIR}/include)
    endif()
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# cmake -DTABLE=export_table.inc -DDEF=vanddll.def -DMAP=vanddll.map [-DSTDCALL_DEF=vanddll-stdcall.def]
#   -P write_export_files.cmake
#
# Writes the DLL's module definition (names and ordinals) and the shared
# object's version script (the names, nothing else global) from the export
# table; STDCALL_DEF also the definition with the names as a 32-bit caller's
# compiler decorates them (name@bytes), for making an import library.

foreach(var TABLE DEF MAP)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/export_table.cmake)
read_export_table("${TABLE}" names pairs counts)

set(def "LIBRARY VandDll\nEXPORTS\n")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 ordinal)
  list(GET parts 1 name)
  string(APPEND def "    ${name} @${ordinal}\n")
endforeach()

set(map "VANDDLL_1 {\n  global:\n")
foreach(name IN LISTS names)
  string(APPEND map "    ${name};\n")
endforeach()
string(APPEND map "  local:\n    *;\n};\n")

if(STDCALL_DEF)
  set(stdcall "LIBRARY VandDll.dll\nEXPORTS\n")
  foreach(pair IN LISTS pairs)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 ordinal)
    list(GET parts 1 name)
    foreach(count_pair IN LISTS counts)
      if(count_pair MATCHES "^${name}=([0-9]+)$")
        math(EXPR bytes "${CMAKE_MATCH_1} * 4")
      endif()
    endforeach()
    string(APPEND stdcall "    ${name}@${bytes} @${ordinal}\n")
  endforeach()
  file(WRITE "${STDCALL_DEF}" "${stdcall}")
endif()

file(WRITE "${DEF}" "${def}")
file(WRITE "${MAP}" "${map}")

# cmake -DTABLE=export_table.inc -DDEF=vanddll.def -DMAP=vanddll.map -P write_export_files.cmake
#
# Writes the DLL's module definition (names and ordinals) and the shared
# object's version script (the names, nothing else global) from the export
# table.

foreach(var TABLE DEF MAP)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/export_table.cmake)
read_export_table("${TABLE}" names pairs)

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

file(WRITE "${DEF}" "${def}")
file(WRITE "${MAP}" "${map}")

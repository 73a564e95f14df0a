# SPDX-License-Identifier: MIT
# Reads the export table, src/interface/export_table.inc, for the scripts that
# make the export files and for the export checks of the tests.
#
#   read_export_table(<table> <names> <pairs> [<argument counts>])
#     names            the exported names, in table order
#     pairs            "ordinal=name" for each entry
#     argument counts  "name=count" for each entry (32-bit arguments)

function(read_export_table table names pairs)
  file(STRINGS "${table}" table_lines REGEX "^VANDDLL_(EXPORT|TRANSFER)\\(")
  set(found_names "")
  set(found_pairs "")
  set(found_counts "")
  foreach(line IN LISTS table_lines)
    if(NOT line MATCHES "^VANDDLL_(EXPORT|TRANSFER)\\( *([A-Za-z_][A-Za-z_0-9]*), *([0-9]+), *\"([a-z]*)\"")
      message(FATAL_ERROR "${table}: cannot read the line\n  ${line}")
    endif()
    set(name "${CMAKE_MATCH_2}")
    set(ordinal "${CMAKE_MATCH_3}")
    string(LENGTH "${CMAKE_MATCH_4}" count)
    list(APPEND found_names "${name}")
    list(APPEND found_pairs "${ordinal}=${name}")
    list(APPEND found_counts "${name}=${count}")
  endforeach()
  set(${names} "${found_names}" PARENT_SCOPE)
  set(${pairs} "${found_pairs}" PARENT_SCOPE)
  if(ARGC GREATER 3)
    set(${ARGV3} "${found_counts}" PARENT_SCOPE)
  endif()
endfunction()

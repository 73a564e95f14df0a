# Shared by the export checks of the shared object and the DLL: the 76 entries
# of src/interface/export_table.inc and the collection of problems found.

set(errors "")
macro(problem text)
  string(APPEND errors "  ${text}\n")
endmacro()

# names: the exported names; pairs: "ordinal=name" for each entry.
function(read_export_table table names pairs)
  file(STRINGS "${table}" table_lines REGEX "^VANDDLL_EXPORT\\(")
  set(found_names "")
  set(found_pairs "")
  foreach(line IN LISTS table_lines)
    if(line MATCHES "^VANDDLL_EXPORT\\(([A-Za-z_0-9]+), *([0-9]+), *([0-9]+)\\)")
      list(APPEND found_names "${CMAKE_MATCH_1}")
      list(APPEND found_pairs "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${names} "${found_names}" PARENT_SCOPE)
  set(${pairs} "${found_pairs}" PARENT_SCOPE)
endfunction()

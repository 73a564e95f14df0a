# SPDX-License-Identifier: MIT
# Shared by the export checks of the shared object and the DLL: the entries of
# src/interface/export_table.inc and the collection of problems found.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/export_table.cmake)

set(errors "")
macro(problem text)
  string(APPEND errors "  ${text}\n")
endmacro()

# The SONAME of the shared object lib must be soname.
macro(require_soname objdump lib soname)
  execute_process(COMMAND "${objdump}" -p "${lib}" OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "SONAME +([^\n]+)")
    problem("no SONAME")
  elseif(NOT CMAKE_MATCH_1 STREQUAL "${soname}")
    problem("SONAME is ${CMAKE_MATCH_1}, not ${soname}")
  endif()
endmacro()

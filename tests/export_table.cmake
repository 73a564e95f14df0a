# SPDX-License-Identifier: MIT
# Shared by the export checks of the shared object and the DLL: the entries of
# src/interface/export_table.inc and the collection of problems found.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/export_table.cmake)

set(errors "")
macro(problem text)
  string(APPEND errors "  ${text}\n")
endmacro()

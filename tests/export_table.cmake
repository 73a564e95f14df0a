# SPDX-License-Identifier: MIT
# Shared by the export checks of the shared object and the DLL: the entries of
# src/interface/export_table.inc and the collection of problems found.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/export_table.cmake)

set(errors "")
macro(problem text)
  string(APPEND errors "  ${text}\n")
endmacro()

# The names of the functions that the shared object lib defines in its
# dynamic symbol table, into the list out; anything else defined there is a
# problem. A version script's node shows as an absolute symbol of its own
# name in capitals and is passed over.
macro(read_dynamic_functions nm lib out)
  execute_process(COMMAND "${nm}" -D --defined-only "${lib}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed: ${err}")
  endif()
  string(REPLACE "\n" ";" symbol_lines "${symbols}")
  set(${out} "")
  foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)(@.*)?$")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(type STREQUAL "A" AND name MATCHES "^[A-Z][A-Z0-9_.]*$")
        continue()
      endif()
      if(NOT type STREQUAL "T")
        problem("${name} is exported as a symbol of type ${type}, not a function")
      endif()
      list(APPEND ${out} "${name}")
    elseif(NOT line STREQUAL "")
      problem("unreadable nm line: ${line}")
    endif()
  endforeach()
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

# Every function that the shared object lib defines in its dynamic symbol
# table carries the default version node: a later release can add a node
# without a caller linked today noticing.
macro(require_symbol_version nm lib node)
  execute_process(COMMAND "${nm}" -D --defined-only --with-symbol-versions "${lib}"
                  OUTPUT_VARIABLE versioned RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed: ${err}")
  endif()
  string(REPLACE "\n" ";" versioned_lines "${versioned}")
  foreach(line IN LISTS versioned_lines)
    if(line MATCHES "^[0-9a-fA-F]* *T ([^ @]+)(@@?([^ ]*))?$" AND NOT CMAKE_MATCH_2 STREQUAL "@@${node}")
      problem("${CMAKE_MATCH_1} has the version '${CMAKE_MATCH_3}', not ${node}")
    endif()
  endforeach()
endmacro()

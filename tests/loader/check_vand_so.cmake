# SPDX-License-Identifier: MIT
# cmake -DNM=nm -DOBJDUMP=objdump -DLIB=libvand.so.1 -DHEADER=vand.h -P check_vand_so.cmake
#
# libvand.so.1 must carry the SONAME libvand.so.1 and define nothing in its
# dynamic symbol table but the functions that vand.h declares, every one of
# them: none of the library's internals, nothing of the classic interface.
cmake_policy(VERSION 3.25)

foreach(var NM OBJDUMP LIB HEADER)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../vand_api_names.cmake)
read_vand_api_names("${HEADER}" declared)

execute_process(COMMAND "${NM}" -D --defined-only "${LIB}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed: ${err}")
endif()
string(REPLACE "\n" ";" symbol_lines "${symbols}")
set(found "")
foreach(line IN LISTS symbol_lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)(@.*)?$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "^vand_")
      problem("${name} is exported, not a vand_ name")
    elseif(NOT type STREQUAL "T")
      problem("${name} is exported as a symbol of type ${type}, not a function")
    elseif(NOT name IN_LIST declared)
      problem("${name} is exported and not declared in vand.h")
    endif()
    list(APPEND found "${name}")
  elseif(NOT line STREQUAL "")
    problem("unreadable nm line: ${line}")
  endif()
endforeach()
if(NOT found)
  problem("no exports found")
endif()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST found)
    problem("${name} is declared in vand.h and not exported")
  endif()
endforeach()

require_soname("${OBJDUMP}" "${LIB}" libvand.so.1)

if(errors)
  message(FATAL_ERROR "${LIB} export check failed:\n${errors}")
endif()
list(LENGTH found n)
list(LENGTH declared d)
message(STATUS "${LIB}: SONAME libvand.so.1, ${n} exports, all among the ${d} functions of vand.h")

# SPDX-License-Identifier: MIT
# cmake -DNM=nm -DOBJDUMP=objdump -DLIB=libvand.so.1 -DHEADER=vand.h -P check_vand_so.cmake
#
# libvand.so.1 must carry the SONAME libvand.so.1 and define nothing in its
# dynamic symbol table but the functions that vand.h declares, every one of
# them, all of version VAND_1: none of the library's internals, nothing of
# the classic interface.
cmake_policy(VERSION 3.25)

foreach(var NM OBJDUMP LIB HEADER)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../vand_api_names.cmake)
read_vand_api_names("${HEADER}" declared)

read_dynamic_functions("${NM}" "${LIB}" found)
foreach(name IN LISTS found)
  if(NOT name MATCHES "^vand_")
    problem("${name} is exported, not a vand_ name")
  elseif(NOT name IN_LIST declared)
    problem("${name} is exported and not declared in vand.h")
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
require_symbol_version("${NM}" "${LIB}" VAND_1)

if(errors)
  message(FATAL_ERROR "${LIB} export check failed:\n${errors}")
endif()
list(LENGTH found n)
list(LENGTH declared d)
message(STATUS "${LIB}: SONAME libvand.so.1, ${n} exports of version VAND_1, all among the ${d} functions of vand.h")

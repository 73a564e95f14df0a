# SPDX-License-Identifier: MIT
# cmake -DNM=nm -DOBJDUMP=objdump -DLIB=libVandDll.so.1 -DTABLE=export_table.inc -P check_so_exports.cmake
#
# The shared object must carry the SONAME libVandDll.so.1 and define exactly
# the functions of the export table in its dynamic symbol table, all of
# version VANDDLL_1.

foreach(var NM OBJDUMP LIB TABLE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
read_export_table("${TABLE}" expected expected_pairs)
list(LENGTH expected expected_count)
if(NOT expected_count EQUAL 76)
  problem("the export table lists ${expected_count} entries, not 76")
endif()

read_dynamic_functions("${NM}" "${LIB}" found)

foreach(name IN LISTS expected)
  list(FIND found "${name}" at)
  if(at LESS 0)
    problem("missing export ${name}")
  endif()
endforeach()
foreach(name IN LISTS found)
  list(FIND expected "${name}" at)
  if(at LESS 0)
    problem("unexpected export ${name}")
  endif()
endforeach()

require_soname("${OBJDUMP}" "${LIB}" libVandDll.so.1)
require_symbol_version("${NM}" "${LIB}" VANDDLL_1)

if(errors)
  message(FATAL_ERROR "${LIB} export check failed:\n${errors}")
endif()
list(LENGTH found n)
message(STATUS "${LIB}: SONAME libVandDll.so.1, ${n} exports of version VANDDLL_1 match the table")

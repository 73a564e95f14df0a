# SPDX-License-Identifier: MIT
# cmake -DOUTER_DIR=... -DVANDDLL_DIR=... -DWORK_DIR=... -DGENERATOR=...
#   -DC_COMPILER=... -DCXX_COMPILER=... [-DBUILD_TYPE=...] [-DWERROR=ON]
#   -P check_subproject.cmake
#
# Configures and builds the project in OUTER_DIR, which takes VandDll in with
# add_subdirectory, and runs the program it links with the library.

foreach(var OUTER_DIR VANDDLL_DIR WORK_DIR GENERATOR C_COMPILER CXX_COMPILER)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE Debug)
endif()
if(NOT WERROR)
  set(WERROR OFF)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("configure" ${CMAKE_COMMAND} -S ${OUTER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DVANDDLL_DIR=${VANDDLL_DIR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DVANDDLL_WERROR=${WERROR})
# Other tests run beside this one: a few jobs only.
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 4)
run("outer_consumer" ${WORK_DIR}/build/outer_consumer)
message(STATUS "${last_output}")

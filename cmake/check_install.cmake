# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DSOURCE_DIR=... -DLIBDIR=lib -DBINDIR=bin
#   -DTOOLS=ON -DC_COMPILER=cc -DGENERATOR=... -P check_install.cmake
#
# Installs the build tree into WORK_DIR/prefix, starts the installed tools,
# then builds and runs the consumer program twice: through
# find_package(VandDll) and through pkg-config. Nothing sets LD_LIBRARY_PATH:
# what is installed must find the library by itself. Last, the source tree
# is configured as by someone without GoogleTest or Google Benchmark.

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/vanddll.h ${LIBDIR}/libVandDll.so.1 ${LIBDIR}/libVandDll.so
          ${LIBDIR}/cmake/VandDll/VandDllConfig.cmake ${LIBDIR}/cmake/VandDll/VandDllConfigVersion.cmake
          ${LIBDIR}/cmake/VandDll/VandDllTargets.cmake ${LIBDIR}/pkgconfig/vanddll.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

unset(ENV{LD_LIBRARY_PATH})
if(TOOLS)
  run("installed vandctl" ${prefix}/${BINDIR}/vandctl --version)
  run("installed vand-sim" ${prefix}/${BINDIR}/vand-sim --help)
endif()

# find_package, with the version the consumer asks for.
run("consumer configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("consumer build" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run("consumer (find_package)" ${WORK_DIR}/cmake-consumer/consumer)
message(STATUS "find_package: ${last_output}")

# pkg-config, from the installed .pc alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config --modversion" ${PKG_CONFIG} --modversion vanddll)
string(STRIP "${last_output}" version)
if(NOT version STREQUAL "1.0.0")
  message(FATAL_ERROR "pkg-config gives version '${version}'")
endif()
run("pkg-config --cflags --libs" ${PKG_CONFIG} --cflags --libs vanddll)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("pkg-config --variable=libdir" ${PKG_CONFIG} --variable=libdir vanddll)
string(STRIP "${last_output}" pc_libdir)
run("compile with pkg-config flags" ${C_COMPILER} ${CONSUMER_DIR}/consumer.c ${flags} -Wl,-rpath,${pc_libdir}
    -o ${WORK_DIR}/consumer-pc)
run("consumer (pkg-config)" ${WORK_DIR}/consumer-pc)
message(STATUS "pkg-config: ${last_output}")

# Configure alone must succeed without the test and benchmark libraries, and
# leave the tests and benchmarks out.
run("configure without GoogleTest" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/no-gtest -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(STRINGS ${WORK_DIR}/no-gtest/CMakeCache.txt cached REGEX "^VANDDLL_(TESTS|BENCH):BOOL=")
if(NOT cached STREQUAL "VANDDLL_BENCH:BOOL=OFF;VANDDLL_TESTS:BOOL=OFF")
  message(FATAL_ERROR "without GoogleTest the cache holds: ${cached}")
endif()

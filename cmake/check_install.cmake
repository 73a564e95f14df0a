# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DSOURCE_DIR=... -DLIBDIR=lib -DBINDIR=bin
#   -DTOOLS=ON -DC_COMPILER=cc -DGENERATOR=... -DOBJDUMP=objdump -DNM=nm
#   -DDATADIR=share -DDOCDIR=share/doc/VandDll -DMANDIR=share/man -DSCDOC=scdoc -P check_install.cmake
#
# Installs the build tree into WORK_DIR/prefix, starts the installed tools
# (the simulator on the installed sample records), then builds and runs the consumer programs: the classic library's through
# find_package(VandDll) and pkg-config vanddll, libvand's through
# find_package(Vand) and pkg-config vand, shared and static. Nothing sets
# LD_LIBRARY_PATH: what is installed must find the library by itself. Last,
# the source tree is configured as by someone without GoogleTest or Google
# Benchmark.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_check_steps.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/vanddll.h ${LIBDIR}/libVandDll.so.1 ${LIBDIR}/libVandDll.so
          ${LIBDIR}/cmake/VandDll/VandDllConfig.cmake ${LIBDIR}/cmake/VandDll/VandDllConfigVersion.cmake
          ${LIBDIR}/cmake/VandDll/VandDllTargets.cmake ${LIBDIR}/pkgconfig/vanddll.pc
          include/vand.h ${LIBDIR}/libvand.so.1 ${LIBDIR}/libvand.so ${LIBDIR}/libvand.a
          ${LIBDIR}/cmake/Vand/VandConfig.cmake ${LIBDIR}/cmake/Vand/VandConfigVersion.cmake
          ${LIBDIR}/cmake/Vand/VandTargets.cmake ${LIBDIR}/pkgconfig/vand.pc
          ${LIBDIR}/pkgconfig/vand-static.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

foreach(f ${DOCDIR}/README.md ${DOCDIR}/LICENSE ${DOCDIR}/text-lines.md)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(SCDOC AND NOT EXISTS ${prefix}/${MANDIR}/man3/libvand.3)
  message(FATAL_ERROR "not installed: ${MANDIR}/man3/libvand.3")
endif()

unset(ENV{LD_LIBRARY_PATH})
if(TOOLS)
  run("installed vandctl" ${prefix}/${BINDIR}/vandctl --version)
  run("installed vand-sim" ${prefix}/${BINDIR}/vand-sim --help)
  # The simulator serves the installed sample records, and its page says
  # where they are.
  foreach(folder data line-data)
    run_vand_sim_on(${prefix}/${BINDIR}/vand-sim ${prefix}/${DATADIR}/vanddll/sim/${folder})
  endforeach()
  if(SCDOC)
    file(READ ${prefix}/${MANDIR}/man1/vand-sim.1 page)
    if(NOT page MATCHES "/${DATADIR}/vanddll/sim/data")
      message(FATAL_ERROR "vand-sim(1) does not name the installed ${DATADIR}/vanddll/sim/data")
    endif()
  endif()
endif()

# find_package, with the versions the consumers ask for.
set(consumers ${WORK_DIR}/cmake-consumer)
run("consumer configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumers} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("consumer build" ${CMAKE_COMMAND} --build ${consumers})
run("consumer (find_package)" ${consumers}/consumer)
message(STATUS "find_package: ${last_output}")

# libvand: the program of Vand::vand loads libvand.so.1, that of
# Vand::vand_static nothing of it.
run_vand_consumer("vand consumer (Vand::vand)" ${consumers}/vand_consumer)
run_vand_consumer("vand consumer (Vand::vand_static)" ${consumers}/vand_consumer_static)
needed_libraries(${consumers}/vand_consumer shared_needs)
needed_libraries(${consumers}/vand_consumer_static static_needs)
if(NOT "libvand.so.1" IN_LIST shared_needs)
  message(FATAL_ERROR "the consumer of Vand::vand does not load libvand.so.1: ${shared_needs}")
endif()
if(static_needs MATCHES "libvand")
  message(FATAL_ERROR "the consumer of Vand::vand_static loads ${static_needs}")
endif()

# pkg-config, from the installed .pc files alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config --modversion vanddll" ${PKG_CONFIG} --modversion vanddll)
string(STRIP "${last_output}" version)
if(NOT version STREQUAL "1.0.0")
  message(FATAL_ERROR "pkg-config gives version '${version}'")
endif()
build_with_pkg_config(vanddll ${CONSUMER_DIR}/consumer.c ${WORK_DIR}/consumer-pc)
run("consumer (pkg-config)" ${WORK_DIR}/consumer-pc)
message(STATUS "pkg-config: ${last_output}")

# The .pc file of libvand gives the version the library reports.
run("pkg-config --modversion vand" ${PKG_CONFIG} --modversion vand)
string(STRIP "${last_output}" pc_version)
build_with_pkg_config(vand ${CONSUMER_DIR}/vand_consumer.c ${WORK_DIR}/vand-consumer-pc)
run_vand_consumer("vand consumer (pkg-config)" ${WORK_DIR}/vand-consumer-pc)
if(NOT pc_version STREQUAL vand_version)
  message(FATAL_ERROR "pkg-config gives vand ${pc_version}, the library says ${vand_version}")
endif()
# Its Libs.private are all a C program needs beside the archive.
build_with_pkg_config(vand ${CONSUMER_DIR}/vand_consumer.c ${WORK_DIR}/vand-consumer-pc-static STATIC)
run_vand_consumer("vand consumer (pkg-config --static)" ${WORK_DIR}/vand-consumer-pc-static)
needed_libraries(${WORK_DIR}/vand-consumer-pc-static static_needs)
if(static_needs MATCHES "libvand")
  message(FATAL_ERROR "the static link by pkg-config loads ${static_needs}")
endif()
# vand-static links the archive with pkg-config's flags as they are.
build_with_pkg_config(vand-static ${CONSUMER_DIR}/vand_consumer.c ${WORK_DIR}/vand-static-consumer-pc)
run_vand_consumer("vand consumer (pkg-config vand-static)" ${WORK_DIR}/vand-static-consumer-pc)
needed_libraries(${WORK_DIR}/vand-static-consumer-pc static_needs)
if(static_needs MATCHES "libvand")
  message(FATAL_ERROR "the link by pkg-config vand-static loads ${static_needs}")
endif()
# The archive brings a caller's link nothing global but the vand_ functions.
global_definitions(${prefix}/${LIBDIR}/libvand.a archive_globals)
list(FILTER archive_globals EXCLUDE REGEX "^vand_")
if(archive_globals)
  list(LENGTH archive_globals n)
  list(SUBLIST archive_globals 0 10 some)
  message(FATAL_ERROR "libvand.a defines ${n} global symbols that are not vand_ functions, e.g. ${some}")
endif()

# Configure alone must succeed without the test and benchmark libraries, and
# leave the tests and benchmarks out.
run("configure without GoogleTest" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/no-gtest -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(STRINGS ${WORK_DIR}/no-gtest/CMakeCache.txt cached REGEX "^VANDDLL_(TESTS|BENCH):BOOL=")
if(NOT cached STREQUAL "VANDDLL_BENCH:BOOL=OFF;VANDDLL_TESTS:BOOL=OFF")
  message(FATAL_ERROR "without GoogleTest the cache holds: ${cached}")
endif()

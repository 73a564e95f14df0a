# SPDX-License-Identifier: MIT
# Installation: the library, its header, a CMake package (find_package(VandDll),
# target VandDll::VandDll) and a pkg-config file (vanddll); libvand's own
# (find_package(Vand), pkg-config vand) in install_vand.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installs the targets and header as the CMake package name: find_package(name)
# gives the targets as name::target; the config file is <name>Config.cmake.in.
function(vanddll_install_package name header)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(TARGETS ${ARGN} EXPORT ${name}Targets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${dir})
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}Config.cmake.in
                                ${PROJECT_BINARY_DIR}/${name}Config.cmake INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${name}ConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/${name}Config.cmake ${PROJECT_BINARY_DIR}/${name}ConfigVersion.cmake
          DESTINATION ${dir})
endfunction()

vanddll_install_package(VandDll ${PROJECT_SOURCE_DIR}/include/vanddll.h VandDll)

# The .pc file finds the prefix from its own place, so the tree may be
# installed with any --prefix.
file(RELATIVE_PATH VANDDLL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VANDDLL_PC_TO_PREFIX "${VANDDLL_PC_TO_PREFIX}")
# What the library itself links, for a caller that links it statically.
if(WIN32)
  set(VANDDLL_PC_LIBS_PRIVATE "-lws2_32")
else()
  set(VANDDLL_PC_LIBS_PRIVATE "-pthread -lutil")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vanddll.pc.in ${PROJECT_BINARY_DIR}/vanddll.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vanddll.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(${CMAKE_CURRENT_LIST_DIR}/install_vand.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install_share.cmake)

# A caller's view of the installed tree: install into a scratch prefix, then
# build and run small programs of each library with find_package and with
# pkg-config.
# Not in a sanitizer build: a plain program cannot load a sanitized library.
if(VANDDLL_TESTS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT VANDDLL_SANITIZE)
  add_test(NAME install_consumer
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/install-check
                   -DCONSUMER_DIR=${CMAKE_CURRENT_LIST_DIR}/consumer
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DBINDIR=${CMAKE_INSTALL_BINDIR}
                   -DTOOLS=${VANDDLL_TOOLS}
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DC_COMPILER=${CMAKE_C_COMPILER}
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DNM=${CMAKE_NM}
                   -DDATADIR=${CMAKE_INSTALL_DATADIR}
                   -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
                   -DMANDIR=${CMAKE_INSTALL_MANDIR}
                   -DSCDOC=${VANDDLL_SCDOC}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  set_tests_properties(install_consumer PROPERTIES LABELS install TIMEOUT 300)
endif()

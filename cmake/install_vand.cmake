# SPDX-License-Identifier: MIT
# Installation of libvand: the shared library (and on Linux the static one),
# vand.h, a CMake package of its own (find_package(Vand), targets Vand::vand
# and Vand::vand_static) and pkg-config files (vand, and vand-static for the
# archive: pkg-config --static vand keeps -lvand, which the linker takes as
# the shared library wherever both are installed). Separate from the
# VandDll package: a caller of the context API needs nothing of the classic one.
set(vand_targets vand)
if(TARGET vand_static)
  list(APPEND vand_targets vand_static)
endif()
vanddll_install_package(Vand ${PROJECT_SOURCE_DIR}/include/vand.h ${vand_targets})

# VANDDLL_PC_TO_PREFIX and VANDDLL_PC_LIBS_PRIVATE come from install.cmake.
# The static archive also needs the C++ runtime when a C compiler links it.
set(VAND_PC_LIBS_PRIVATE "${VANDDLL_PC_LIBS_PRIVATE}")
if(TARGET vand_static)
  string(APPEND VAND_PC_LIBS_PRIVATE " -lstdc++")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vand.pc.in ${PROJECT_BINARY_DIR}/vand.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vand.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET vand_static)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vand-static.pc.in ${PROJECT_BINARY_DIR}/vand-static.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vand-static.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

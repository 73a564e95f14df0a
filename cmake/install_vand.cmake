# SPDX-License-Identifier: MIT
# Installation of libvand: the shared library (and on Linux the static one),
# vand.h, a CMake package of its own (find_package(Vand), targets Vand::vand
# and Vand::vand_static) and a pkg-config file (vand). Separate from the
# VandDll package: a caller of the context API needs nothing of the classic one.
set(VAND_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vand)

set(vand_targets vand)
if(TARGET vand_static)
  list(APPEND vand_targets vand_static)
endif()
install(TARGETS ${vand_targets} EXPORT VandTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vand.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT VandTargets NAMESPACE Vand:: DESTINATION ${VAND_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VandConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VandConfig.cmake
                              INSTALL_DESTINATION ${VAND_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VandConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VandConfig.cmake ${PROJECT_BINARY_DIR}/VandConfigVersion.cmake
        DESTINATION ${VAND_CMAKE_DIR})

# VANDDLL_PC_TO_PREFIX and VANDDLL_PC_LIBS_PRIVATE come from install.cmake.
# The static archive also needs the C++ runtime when a C compiler links it.
set(VAND_PC_LIBS_PRIVATE "${VANDDLL_PC_LIBS_PRIVATE}")
if(TARGET vand_static)
  string(APPEND VAND_PC_LIBS_PRIVATE " -lstdc++")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vand.pc.in ${PROJECT_BINARY_DIR}/vand.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vand.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

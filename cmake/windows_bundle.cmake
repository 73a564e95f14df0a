# SPDX-License-Identifier: MIT
# The Windows release bundle (target windows_bundle): a zip with the DLL, its
# import library and .def, the header, libvand's DLL, import library and
# header, vandctl.exe, the licence and a short README, for a caller that
# builds with another toolchain.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VANDDLL_BUNDLE_NAME VandDll-${PROJECT_VERSION}-win64)
else()
  set(VANDDLL_BUNDLE_NAME VandDll-${PROJECT_VERSION}-win32)
endif()
set(VANDDLL_BUNDLE_ZIP ${PROJECT_BINARY_DIR}/${VANDDLL_BUNDLE_NAME}.zip)
set(stage ${PROJECT_BINARY_DIR}/bundle/${VANDDLL_BUNDLE_NAME})
add_custom_command(
  OUTPUT ${VANDDLL_BUNDLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/bundle
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VandDll> $<TARGET_LINKER_FILE:VandDll>
          ${PROJECT_BINARY_DIR}/exports/vanddll.def ${PROJECT_SOURCE_DIR}/include/vanddll.h
          $<TARGET_FILE:vand> $<TARGET_LINKER_FILE:vand> ${PROJECT_SOURCE_DIR}/include/vand.h
          $<TARGET_FILE:vandctl> ${stage}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/bundle/README.txt ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VANDDLL_BUNDLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/bundle
          ${CMAKE_COMMAND} -E tar cf ${VANDDLL_BUNDLE_ZIP} --format=zip ${VANDDLL_BUNDLE_NAME}
  DEPENDS VandDll vand vandctl ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/bundle/README.txt
          ${PROJECT_SOURCE_DIR}/include/vanddll.h ${PROJECT_SOURCE_DIR}/include/vand.h
  COMMENT "Packing ${VANDDLL_BUNDLE_NAME}.zip"
  VERBATIM)
add_custom_target(windows_bundle ALL DEPENDS ${VANDDLL_BUNDLE_ZIP})

# SPDX-License-Identifier: MIT
# vand.dll under Wine: the cross build makes wine_vand_test.exe, a C program
# linked with the DLL's import library; the Linux build runs it against
# vand-sim over UDP on 127.0.0.1.

if(WIN32)
  # The functions of vand.h, for the program's look at the export table.
  include(${PROJECT_SOURCE_DIR}/tests/vand_api_names.cmake)
  read_vand_api_names(${PROJECT_SOURCE_DIR}/include/vand.h vand_names)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vand.h)
  list(JOIN vand_names "\", \"" quoted)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vand_api_names.h
       CONTENT "/* Made by tests/windows/vand.cmake from vand.h. */\n#define VAND_API_NAMES \"${quoted}\"\n")

  add_executable(wine_vand_test ${CMAKE_CURRENT_LIST_DIR}/wine_vand_test.c)
  target_include_directories(wine_vand_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(wine_vand_test PRIVATE vand)
  target_link_options(wine_vand_test PRIVATE -static-libgcc -static)
elseif(DEFINED wine_prefix AND TARGET vand-sim)
  # For the cross build tree of vanddll_windows_suite, which includes this file.
  add_test(NAME wine${bits}_vand_udp
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_wine_sim.sh --run-wine ${VANDDLL_WINE_RUN}
                   --prefix ${wine_prefix} --workdir ${work_dir}/run_vand_udp
                   --copy ${build_dir}/vand.dll
                   --copy ${build_dir}/tests/windows/wine_vand_test.exe
                   --program wine_vand_test.exe --link udp --scale 5
                   -- $<TARGET_FILE:vand-sim> --udp 127.0.0.1:0 --scale 5 --quiet
                   --data ${CMAKE_CURRENT_LIST_DIR}/sim_data)
  set_tests_properties(wine${bits}_vand_udp PROPERTIES LABELS wine TIMEOUT 180 SKIP_RETURN_CODE 77
                       FIXTURES_REQUIRED wine${bits}_prefix)
endif()

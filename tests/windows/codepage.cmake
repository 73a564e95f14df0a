# SPDX-License-Identifier: MIT
# The built-in OEM 850 <-> ANSI 1252 tables of the POSIX build against the
# Windows conversion calls themselves. The cross build makes codepage_dump.exe,
# which prints what OemToCharBuffA and CharToOemBuffA make of every byte; the
# Linux build runs it under Wine with a locale whose code pages are 850 and
# 1252 and compares the output with plat::oemToAnsi / plat::ansiToOem.

if(WIN32)
  add_executable(codepage_dump ${CMAKE_CURRENT_LIST_DIR}/codepage_dump.cpp)
  target_link_options(codepage_dump PRIVATE -static-libgcc -static-libstdc++ -static)
else()
  if(NOT TARGET codepage_check)
    add_executable(codepage_check ${CMAKE_CURRENT_LIST_DIR}/codepage_check.cpp)
    target_link_libraries(codepage_check PRIVATE vand_internal)
  endif()

  # The test itself, for the cross build tree of vanddll_windows_suite (in
  # tests/windows/CMakeLists.txt) that includes this file.
  if(DEFINED wine_prefix)
    set(codepage_dump_exe ${build_dir}/tests/windows/codepage_dump.exe)
    set(codepage_out ${work_dir}/run_codepage)
    # run_wine.sh answers 77 (a skip) when the program has not been built.
    add_test(NAME wine${bits}_codepage_tables
             COMMAND sh -c "\"$1\" --prefix \"$2\" --workdir \"$3\" --timeout 120 --copy \"$4\" -- codepage_dump.exe > \"$3.txt\" || exit $?; exec \"$5\" \"$3.txt\""
                     codepage ${VANDDLL_WINE_RUN} ${wine_prefix} ${codepage_out} ${codepage_dump_exe}
                     $<TARGET_FILE:codepage_check>)
    # Wine takes its code pages from the locale: en_GB gives OEM 850, ANSI 1252.
    set_tests_properties(wine${bits}_codepage_tables PROPERTIES LABELS wine TIMEOUT 180 SKIP_RETURN_CODE 77
                         ENVIRONMENT "LC_ALL=en_GB.UTF-8;LANG=en_GB.UTF-8"
                         FIXTURES_REQUIRED wine${bits}_prefix)
  endif()
endif()

# SPDX-License-Identifier: MIT
# The stores of a chain on a real mosquitto broker started by each test.
set(vandd_chain_test_sources chain_test.cpp chain_fault_test.cpp chain_cli_test.cpp)

# A chain test program: its sources, and the program it runs (its path in
# the definition NAME_PATH).
function(vandd_chain_test target program)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE vandd_chain vandd_core vand_sim_engine GTest::gtest GTest::gtest_main)
  string(TOUPPER ${program} name)
  target_compile_definitions(${target} PRIVATE VANDD_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/scratch"
                             MOSQUITTO_PATH="${VANDD_MOSQUITTO_BROKER}" ${name}_PATH="$<TARGET_FILE:${program}>"
                             VANDD_ACL_EXAMPLE="${PROJECT_SOURCE_DIR}/docs/mosquitto-acl.example")
  add_dependencies(${target} ${program})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240 LABELS integration)
endfunction()

if(TARGET vandd_chain AND TARGET vand_sim_engine)
  find_program(VANDD_MOSQUITTO_BROKER mosquitto PATHS /usr/sbin REQUIRED)
  vandd_chain_test(vandd_chain_tests vandd chain_test.cpp chain_fault_test.cpp)
  # The head office's vandctl, run as a user runs it, against stores in process.
  if(TARGET vandctl)
    vandd_chain_test(vandd_chain_cli_tests vandctl chain_cli_test.cpp)
  endif()
endif()

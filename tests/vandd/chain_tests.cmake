# SPDX-License-Identifier: MIT
# The stores of a chain on a real mosquitto broker started by each test.
set(vandd_chain_test_sources chain_test.cpp chain_fault_test.cpp)
if(TARGET vandd_chain AND TARGET vand_sim_engine)
  find_program(VANDD_MOSQUITTO_BROKER mosquitto PATHS /usr/sbin REQUIRED)
  add_executable(vandd_chain_tests ${vandd_chain_test_sources})
  target_include_directories(vandd_chain_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vandd_chain_tests PRIVATE vandd_chain vandd_core vand_sim_engine GTest::gtest GTest::gtest_main)
  target_compile_definitions(vandd_chain_tests PRIVATE VANDD_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/scratch"
                             MOSQUITTO_PATH="${VANDD_MOSQUITTO_BROKER}" VANDD_PATH="$<TARGET_FILE:vandd>"
                             VANDD_ACL_EXAMPLE="${PROJECT_SOURCE_DIR}/docs/mosquitto-acl.example")
  add_dependencies(vandd_chain_tests vandd)
  gtest_discover_tests(vandd_chain_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240 LABELS integration)
endif()
# The head office's vandctl, run as a user runs it, against stores in process.
list(APPEND vandd_chain_test_sources chain_cli_test.cpp)
if(TARGET vandd_chain AND TARGET vand_sim_engine AND TARGET vandctl)
  add_executable(vandd_chain_cli_tests chain_cli_test.cpp)
  target_include_directories(vandd_chain_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vandd_chain_cli_tests PRIVATE vandd_chain vandd_core vand_sim_engine GTest::gtest GTest::gtest_main)
  target_compile_definitions(vandd_chain_cli_tests PRIVATE VANDD_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/scratch"
                             MOSQUITTO_PATH="${VANDD_MOSQUITTO_BROKER}" VANDCTL_PATH="$<TARGET_FILE:vandctl>"
                             VANDD_ACL_EXAMPLE="${PROJECT_SOURCE_DIR}/docs/mosquitto-acl.example")
  add_dependencies(vandd_chain_cli_tests vandctl)
  gtest_discover_tests(vandd_chain_cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240 LABELS integration)
endif()

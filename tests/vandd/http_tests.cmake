# SPDX-License-Identifier: MIT
# The HTTP API over a real server on 127.0.0.1 and httplib's client, on the
# real daemon over simulated scales in the test's process.
set(vandd_http_test_sources vandd_http_concurrent_test.cpp vandd_http_requests_test.cpp vandd_http_tls_test.cpp
                            vandd_http_token_test.cpp vandd_http_verify_test.cpp)
if(TARGET vandd_http AND TARGET vandd_core AND TARGET vand_sim_engine)
  add_executable(vandd_http_tests ${vandd_http_test_sources})
  target_include_directories(vandd_http_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools/vandd/http)
  target_link_libraries(vandd_http_tests PRIVATE vandd_http vandd_core vand_sim_engine PkgConfig::CPP_HTTPLIB
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(vandd_http_tests PRIVATE VANDD_LINE_DATA="${PROJECT_SOURCE_DIR}/tools/sim/line-data")
  gtest_discover_tests(vandd_http_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS integration)
endif()

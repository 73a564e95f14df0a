# SPDX-License-Identifier: MIT
# A few sources of a test program compiled as one unit: most of a test
# source's compile time otherwise goes on the same headers and the same
# GoogleTest code, once per source and build tree. The sources of a unit
# declare no file-local name twice (a clash would fail the build, or worse
# pick another file's helper); a source in no unit, a new one among them,
# compiles alone. -DVANDDLL_TEST_UNITS=OFF compiles every source alone, to
# see that each stands on its own includes.
option(VANDDLL_TEST_UNITS "Compile the test sources in the units listed in tests/test_units.cmake" ON)

# vanddll_compile_together(TARGET FOLDER SOURCE...): FOLDER relative to tests/.
function(vanddll_compile_together target folder)
  if(NOT VANDDLL_TEST_UNITS OR NOT TARGET ${target})
    return()
  endif()
  get_property(count GLOBAL PROPERTY vanddll_test_units)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY vanddll_test_units ${count})
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_LIST_DIR}/${folder}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP unit${count})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

vanddll_compile_together(unit_direct unit/direct flows_test.cpp serial_exchange_test.cpp)
vanddll_compile_together(unit_direct unit/direct ethernet_exchange_test.cpp codec_test.cpp)
vanddll_compile_together(unit_gateway unit/gateway exchanges_test.cpp line_control_test.cpp codec_test.cpp)
vanddll_compile_together(unit_interface unit/interface catalogue_test.cpp dispatch_test.cpp fake_scale.cpp)
vanddll_compile_together(unit_interface unit/interface line_survey_test.cpp picture_gateway_test.cpp
                         refusals_test.cpp)
vanddll_compile_together(unit_link unit/link socket_link_test.cpp serial_port_test.cpp
                         ring_and_pulse_test.cpp)
vanddll_compile_together(unit_records unit/records line_analysis_test.cpp layout_test.cpp
                         picture_text_test.cpp cp1252_test.cpp)
vanddll_compile_together(unit_records unit/records translation_test.cpp picture_parsers_test.cpp
                         codepage_test.cpp)
vanddll_compile_together(unit_sim unit/sim engine_test.cpp server_test.cpp wire_test.cpp)
vanddll_compile_together(unit_sim unit/sim fleet_test.cpp seed_test.cpp gateway_line_test.cpp)
vanddll_compile_together(unit_sim unit/sim gateway_box_test.cpp gateway_fault_test.cpp
                         gateway_server_test.cpp)
vanddll_compile_together(unit_trace unit/trace monitor_test.cpp render_bytes_test.cpp
                         platform_basics_test.cpp)
vanddll_compile_together(unit_trace unit/trace failing_log_test.cpp line_format_test.cpp unload_test.cpp)
vanddll_compile_together(unit_vand unit/vand survey_result_test.cpp line_options_test.cpp)
vanddll_compile_together(integration_tests integration pictures_test.cpp two_callers_test.cpp)
vanddll_compile_together(integration_tests integration caller_mistakes_test.cpp templates_test.cpp)
vanddll_compile_together(integration_tests integration udp_test.cpp bad_fields_test.cpp line_survey_test.cpp)
vanddll_compile_together(integration_tests integration serial_test.cpp gateway_test.cpp
                         gateway_pictures_test.cpp)
vanddll_compile_together(soak_tests soak soak_test.cpp soak_links.cpp plu_records.cpp)
vanddll_compile_together(soak_tests soak soak_calls.cpp soak_driver.cpp trace_audit.cpp soak_random.cpp)
vanddll_compile_together(vandctl_fleet_tests tools vandctl_fleet_test.cpp vandctl_run.cpp)
vanddll_compile_together(vandctl_fleet_tests tools vandctl_text_test.cpp run_jobs_test.cpp)
vanddll_compile_together(vandd_tests vandd hot_folder_test.cpp service_test.cpp input_test.cpp)
vanddll_compile_together(vandd_tests vandd serial_test.cpp crash_test.cpp)
vanddll_compile_together(vandd_http_tests vandd vandd_http_requests_test.cpp vandd_http_token_test.cpp)
vanddll_compile_together(vandd_http_tests vandd vandd_http_verify_test.cpp vandd_http_concurrent_test.cpp
                         vandd_http_tls_test.cpp)

# SPDX-License-Identifier: MIT
# The sources of the library, one list per folder of src/ (each folder is one
# subsystem). A new file goes into the list of its folder; a folder that
# becomes a subsystem gets a list here and an entry in VANDDLL_SUBSYSTEMS.
# Paths are relative to src/.

set(VANDDLL_CORE_SOURCES
  core/link_settings.cpp
  core/read_area.cpp)

set(VANDDLL_TRACE_SOURCES
  trace/log_writer.cpp
  trace/monitor_thread.cpp
  trace/render_bytes.cpp
  trace/set_debug.cpp
  trace/status_queue.cpp
  trace/trace_line.cpp
  trace/trace_scope.cpp
  trace/warnings.cpp)

set(VANDDLL_RECORDS_SOURCES
  records/bitmap_file.cpp
  records/byte_source.cpp
  records/cp1252.cpp
  records/label_file.cpp
  records/line_analysis.cpp
  records/line_layout_text.cpp
  records/record_fields.cpp
  records/record_layout.cpp
  records/record_templates.cpp
  records/record_text.cpp
  records/scale_info.cpp
  records/translation.cpp
  records/whole_file.cpp)

set(VANDDLL_LINK_SOURCES
  link/clock.cpp
  link/comm_port.cpp
  link/datagram_link.cpp
  link/serial_link.cpp
  link/socket_link.cpp)

set(VANDDLL_DIRECT_SOURCES
  direct/direct_codec.cpp
  direct/direct_commands.cpp
  direct/direct_flows.cpp
  direct/ethernet_exchange.cpp
  direct/reply_collector.cpp
  direct/serial_exchange.cpp
  direct/trace_render.cpp
  direct/verdicts.cpp)

set(VANDDLL_GATEWAY_SOURCES
  gateway/gateway_codec.cpp
  gateway/gateway_commands.cpp
  gateway/gateway_exchanges.cpp
  gateway/gateway_flows.cpp
  gateway/gateway_link.cpp
  gateway/line_control.cpp)

# exports.cpp is not here: it belongs to the shared library itself (and to
# the tests that call the exports), see VANDDLL_EXPORTS_SOURCE.
set(VANDDLL_INTERFACE_SOURCES
  interface/default_link.cpp
  interface/describe_command.cpp
  interface/label_operations.cpp
  interface/link_handle.cpp
  interface/line_survey.cpp
  interface/operations.cpp
  interface/picture_operations.cpp
  interface/refusals.cpp
  interface/scale_comm.cpp
  interface/scale_link_app.cpp
  interface/settings_operations.cpp
  interface/template_operations.cpp)

set(VANDDLL_SUBSYSTEMS CORE TRACE RECORDS LINK DIRECT GATEWAY INTERFACE)

# The platform layer: one backend per system, and what both share.
set(VANDDLL_PLATFORM_SOURCES
  platform/unload_hook.cpp)

set(VANDDLL_PLATFORM_POSIX_SOURCES
  platform/posix/clock.cpp
  platform/posix/codepage.cpp
  platform/posix/errors.cpp
  platform/posix/files.cpp
  platform/posix/serial.cpp
  platform/posix/socket.cpp
  platform/posix/sync.cpp
  platform/posix/thread.cpp
  platform/posix/ui.cpp
  platform/posix/waits.cpp)

# dllmain.cpp is not here: from an archive the DLL entry could lose to the
# runtime's default one, so it goes into VandDll itself (VANDDLL_DLLMAIN_SOURCE).
set(VANDDLL_PLATFORM_WIN32_SOURCES
  platform/win32/clock.cpp
  platform/win32/codepage.cpp
  platform/win32/errors.cpp
  platform/win32/files.cpp
  platform/win32/serial.cpp
  platform/win32/socket.cpp
  platform/win32/sync.cpp
  platform/win32/thread.cpp
  platform/win32/ui.cpp)

set(VANDDLL_EXPORTS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/interface/exports.cpp)
set(VANDDLL_DLLMAIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/platform/win32/dllmain.cpp)

# VANDDLL_LIBRARY_SOURCES: everything of the internal archive for this platform.
set(VANDDLL_LIBRARY_SOURCES)
foreach(sub IN LISTS VANDDLL_SUBSYSTEMS)
  list(APPEND VANDDLL_LIBRARY_SOURCES ${VANDDLL_${sub}_SOURCES})
endforeach()
if(WIN32)
  list(APPEND VANDDLL_LIBRARY_SOURCES ${VANDDLL_PLATFORM_WIN32_SOURCES})
else()
  list(APPEND VANDDLL_LIBRARY_SOURCES ${VANDDLL_PLATFORM_POSIX_SOURCES})
endif()
list(APPEND VANDDLL_LIBRARY_SOURCES ${VANDDLL_PLATFORM_SOURCES})
list(TRANSFORM VANDDLL_LIBRARY_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# The context API (libvand): its functions over the same archive. Not part of
# the archive itself, so the classic library exports nothing of it.
set(VAND_API_SOURCES
  vand/commands.cpp
  vand/errors.cpp
  vand/line_options.cpp
  vand/log_settings.cpp
  vand/open.cpp
  vand/pictures.cpp
  vand/record_fields.cpp
  vand/record_ops.cpp
  vand/records.cpp
  vand/survey.cpp
  vand/survey_result.cpp
  vand/text_encoding.cpp
  vand/write_text.cpp)
list(TRANSFORM VAND_API_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

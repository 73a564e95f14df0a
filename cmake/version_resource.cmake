# SPDX-License-Identifier: MIT
# A version resource (file version, product name) in each Windows binary.
enable_language(RC)

# vanddll_version_resource(TARGET FILE DESCRIPTION): FILE is the binary's
# name, e.g. VandDll.dll.
function(vanddll_version_resource target file description)
  set(vanddll_rc_file ${file})
  set(vanddll_rc_description ${description})
  get_filename_component(vanddll_rc_name ${file} NAME_WE)
  if(file MATCHES "\\.exe$")
    set(vanddll_rc_type VFT_APP)
  else()
    set(vanddll_rc_type VFT_DLL)
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version/${vanddll_rc_name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/bundle/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

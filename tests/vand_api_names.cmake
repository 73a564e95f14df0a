# SPDX-License-Identifier: MIT
# The functions that vand.h declares, for the checks of what libvand exports.

# Sets OUT to the names of the VAND_EXPORT declarations of HEADER, in order.
function(read_vand_api_names header out)
  file(STRINGS "${header}" lines REGEX "^VAND_EXPORT ")
  set(names "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "[ *](vand_[a-z0-9_]+)\\(")
      message(FATAL_ERROR "${header}: no function name in \"${line}\"")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${header} declares no VAND_EXPORT function")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

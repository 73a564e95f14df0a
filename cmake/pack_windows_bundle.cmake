# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DVERSION=1.0.0 -DSTAGES="build/win32/bundle/win32;build/win64/bundle/win64"
#       -DZIP=VandDll-1.0.0-windows.zip -P pack_windows_bundle.cmake
#
# The Windows release bundle: VandDll-VERSION/ with a folder per machine
# (win32/, win64/, from each cross build's windows_bundle target), the
# headers, the licence, the README and the text-line guide.
foreach(var SOURCE_DIR VERSION STAGES ZIP)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
foreach(stage IN LISTS STAGES)
  if(NOT EXISTS "${stage}.stamp")
    message(FATAL_ERROR "${stage} is not staged (build the cross build tree's windows_bundle target)")
  endif()
endforeach()

get_filename_component(zip_dir "${ZIP}" DIRECTORY)
set(top VandDll-${VERSION})
set(work "${ZIP}.d")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/${top}/docs")
foreach(stage IN LISTS STAGES)
  file(COPY "${stage}" DESTINATION "${work}/${top}")
endforeach()
file(COPY "${SOURCE_DIR}/include/vanddll.h" "${SOURCE_DIR}/include/vand.h" DESTINATION "${work}/${top}")
file(COPY "${SOURCE_DIR}/docs/text-lines.md" DESTINATION "${work}/${top}/docs")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${work}/${top}/LICENSE.txt")
file(COPY_FILE "${SOURCE_DIR}/cmake/bundle/README.txt" "${work}/${top}/README.txt")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${top}"
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${work}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
message(STATUS "${ZIP}")

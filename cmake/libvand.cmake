# SPDX-License-Identifier: MIT
# The targets of libvand: vand (shared) and vand_static (Linux), alias
# Vand::vand and Vand::vand_static.
add_library(vand SHARED ${VAND_API_SOURCES})
target_link_libraries(vand PRIVATE vand_internal)
target_compile_definitions(vand PRIVATE VAND_BUILDING)
target_include_directories(vand PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
set_target_properties(vand PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_library(Vand::vand ALIAS vand)
if(WIN32)
  target_sources(vand PRIVATE ${VANDDLL_DLLMAIN_SOURCE})
  set_target_properties(vand PROPERTIES PREFIX "" OUTPUT_NAME vand)
  target_link_options(vand PRIVATE -static-libgcc -static-libstdc++ -static)
else()
  set_target_properties(vand PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                        LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libvand.map)
  target_link_options(vand PRIVATE ${VANDDLL_NO_UNDEFINED} -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/libvand.map)

  add_library(vand_static STATIC ${VAND_API_SOURCES} $<TARGET_OBJECTS:vand_objects>)
  target_include_directories(vand_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                                $<INSTALL_INTERFACE:include>)
  target_compile_definitions(vand_static PUBLIC VAND_STATIC)
  target_link_libraries(vand_static PUBLIC Threads::Threads util)
  # The archive is C++ inside: a program linked by the C compiler needs the
  # C++ runtime named, which the C++ compiler's link adds by itself.
  target_link_libraries(vand_static INTERFACE $<$<NOT:$<LINK_LANGUAGE:CXX>>:stdc++>)
  set_target_properties(vand_static PROPERTIES OUTPUT_NAME vand CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
  add_library(Vand::vand_static ALIAS vand_static)
  # The archive holds one object in which only the vand_ functions are
  # global: the library's internals (and its copies of inline and template
  # code) cannot clash with a caller's own names, as in the shared library.
  # The partial link settles the section groups inside the library, so that
  # what becomes local is never a copy the caller's link would pick instead.
  set(vand_static_object ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/vand_static.dir/libvand.o)
  # --force-group-allocation is GNU ld's: where the compiler brings lld (clang
  # does), the partial link takes GNU ld all the same.
  set(vand_partial_linker ${CMAKE_LINKER})
  if(CMAKE_LINKER MATCHES "lld")
    find_program(VANDDLL_GNU_LINKER NAMES ld.bfd REQUIRED)
    set(vand_partial_linker ${VANDDLL_GNU_LINKER})
  endif()
  add_custom_command(TARGET vand_static POST_BUILD
                     COMMAND ${vand_partial_linker} -r --force-group-allocation -o ${vand_static_object}
                             --whole-archive $<TARGET_FILE:vand_static>
                     COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=vand_* ${vand_static_object}
                     COMMAND ${CMAKE_COMMAND} -E rm -f $<TARGET_FILE:vand_static>
                     COMMAND ${CMAKE_AR} qc $<TARGET_FILE:vand_static> ${vand_static_object}
                     COMMAND ${CMAKE_RANLIB} $<TARGET_FILE:vand_static>
                     COMMENT "Keeping only the vand_ functions global in libvand.a"
                     VERBATIM)
endif()

# SPDX-License-Identifier: MIT
# What the installed tree needs to be used without the source: the guides
# in share/doc, and the simulator's sample records in share/vanddll/sim
# (its manual page names the folders).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/docs/text-lines.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(VANDDLL_TOOLS AND NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME vand-sim.md)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sim/data ${PROJECT_SOURCE_DIR}/tools/sim/line-data
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vanddll/sim)
endif()

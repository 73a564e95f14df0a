# SPDX-License-Identifier: MIT
# The steps of check_install.cmake: running a program, reading what it
# loads, building a consumer with pkg-config's flags.

# Runs ARGN; a failure stops the check with its output. The output is kept
# in last_output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# The shared libraries that PROGRAM names in its dynamic section.
function(needed_libraries program out)
  run("objdump -p ${program}" ${OBJDUMP} -p ${program})
  string(REGEX MATCHALL "NEEDED +[^\n]+" lines "${last_output}")
  list(TRANSFORM lines REPLACE "^NEEDED +" "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Builds SOURCE into OUTPUT with the flags of pkg-config MODULE, its run path
# taken from the module's libdir. With STATIC, the flags of --static, and the
# archive named for -lMODULE, as a static link by pkg-config's word has it.
function(build_with_pkg_config module source output)
  set(static "")
  if("STATIC" IN_LIST ARGN)
    set(static --static)
  endif()
  run("pkg-config ${static} --cflags --libs ${module}" ${PKG_CONFIG} ${static} --cflags --libs ${module})
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(static)
    list(TRANSFORM flags REPLACE "^-l${module}$" "-l:lib${module}.a")
  endif()
  run("pkg-config --variable=libdir ${module}" ${PKG_CONFIG} --variable=libdir ${module})
  string(STRIP "${last_output}" pc_libdir)
  run("compile with the flags of ${module}" ${C_COMPILER} ${source} ${flags} -Wl,-rpath,${pc_libdir}
      -o ${output})
endfunction()

# Runs a consumer of libvand, which prints "vand consumer: ok VERSION"; the
# version goes to vand_version.
function(run_vand_consumer what program)
  run("${what}" ${program})
  if(NOT last_output MATCHES "^vand consumer: ok ([0-9]+\\.[0-9]+\\.[0-9]+)\n$")
    message(FATAL_ERROR "${what} printed: ${last_output}")
  endif()
  set(vand_version ${CMAKE_MATCH_1} PARENT_SCOPE)
  message(STATUS "${what}: libvand ${CMAKE_MATCH_1}")
endfunction()

# The names that the archive or object FILE defines as global (or weak)
# symbols, into out.
function(global_definitions file out)
  run("nm -g ${file}" ${NM} -g --defined-only ${file})
  string(REGEX MATCHALL "\n[0-9a-fA-F]* *[A-Za-z] [^\n]+" lines "\n${last_output}")
  list(TRANSFORM lines REPLACE "^\n[0-9a-fA-F]* *[A-Za-z] " "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Starts the simulator SIM on UDP with the records of the folder DATA, and
# ends it once it serves: it must have read the folder's records.
function(run_vand_sim_on sim data)
  set(script [=[
coproc SIM { exec "$1" --udp 127.0.0.1:0 --scale 5 --data "$2" 2>&1; }
# bash unsets SIM and SIM_PID once it has reaped the simulator, which the
# kill may let it do before the wait: both are kept here first.
pid=$SIM_PID
exec {out}<&"${SIM[0]}"
while read -r line <&"$out"; do
  echo "$line"
  case $line in udp:*) kill "$pid"; break;; esac
done
wait "$pid"]=])
  # A file, as the script's semicolons would split a CMake list.
  file(WRITE ${WORK_DIR}/run-vand-sim.sh "${script}\n")
  run("vand-sim --data ${data}" bash ${WORK_DIR}/run-vand-sim.sh ${sim} ${data})
  if(NOT last_output MATCHES "vand-sim: [1-9][0-9]* records from ${data}\n(.*\n)?udp: ")
    message(FATAL_ERROR "vand-sim did not serve the records of ${data}:\n${last_output}")
  endif()
  message(STATUS "vand-sim --data ${data}: served")
endfunction()

# Configures the release preset in a folder of its own and checks that no
# command of its build runs npm, npx or the extension's packing script, all of
# which download packages: the programs build without a network.
#   cmake -DSOURCE=repository -DWORK=dir -P release_preset_offline.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --preset release -B ${WORK}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --preset release failed (${status}):\n${output}")
endif()

load_cache(${WORK} READ_WITH_PREFIX work_ CMAKE_MAKE_PROGRAM)
execute_process(COMMAND ${work_CMAKE_MAKE_PROGRAM} -C ${WORK} -t commands
                RESULT_VARIABLE status OUTPUT_VARIABLE commands ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR commands STREQUAL "")
  message(FATAL_ERROR "${work_CMAKE_MAKE_PROGRAM} -t commands failed (${status}):\n${errors}")
endif()

string(REGEX MATCHALL "[^\n]*[ /](npm|npx|make-vsix)[ \n][^\n]*" downloads "${commands}\n")
if(downloads)
  string(REPLACE "\n" "" downloads "${downloads}")
  string(REPLACE ";" "\n  " downloads "${downloads}")
  message(FATAL_ERROR "The release preset's build runs:\n  ${downloads}")
endif()
string(REGEX MATCHALL "\n" lines "${commands}")
list(LENGTH lines count)
message(STATUS "The release preset's build runs ${count} commands, none of them npm")
file(REMOVE_RECURSE ${WORK})

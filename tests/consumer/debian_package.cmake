# Builds the Debian package of the build under test into a directory of its
# own and checks the files it holds and its control fields. Nothing is
# installed on the system.
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)

set(work ${DFN_WORK_DIR}/debian)
dfn_fresh_directory(${work})
dfn_step("Packaging" ${CMAKE_CPACK_COMMAND} -G DEB --config ${DFN_BUILD_DIR}/CPackConfig.cmake
         -B ${work})
file(GLOB packages ${work}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Expected one package in ${work}, found: ${packages}")
endif()

execute_process(COMMAND dpkg-deb --contents ${packages} OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --contents failed (${status})")
endif()
# Lines such as "-rwxr-xr-x root/root 12345 2024-01-01 00:00 ./usr/bin/dfncheck":
# the regular files, by path.
string(REGEX MATCHALL "(^|\n)-[^\n]* \\./[^\n]*" lines "${listing}")
set(files)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* \\./" "" path "${line}")
  list(APPEND files ${path})
endforeach()
list(SORT files)
set(expected)
foreach(path IN LISTS DFN_INSTALLED_FILES)
  list(APPEND expected usr/${path})
endforeach()
list(SORT expected)
if(NOT files STREQUAL expected)
  string(REPLACE ";" "\n  " files "${files}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "The package holds:\n  ${files}\nexpected:\n  ${expected}\n${listing}")
endif()

execute_process(COMMAND dpkg-deb --field ${packages} Package Version OUTPUT_VARIABLE fields)
set(expected_fields "Package: dfncheck\nVersion: ${DFN_VERSION}\n")
if(NOT fields STREQUAL expected_fields)
  message(FATAL_ERROR "Control fields:\n${fields}expected:\n${expected_fields}")
endif()

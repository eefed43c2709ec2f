# The test command that CI runs (.ci/run's one command line) is the one the
# README shows: every line of README.md and docs/*.md that begins as that
# command does (the dependencies, then the release workflow) must be that
# command, and the README must show it.
file(STRINGS ${SOURCE_DIR}/.ci/run ci_lines REGEX "^tools/install-deps ")
list(LENGTH ci_lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR ".ci/run should hold one line that runs tools/install-deps, not ${count}")
endif()
set(command "${ci_lines}")

file(GLOB guides ${SOURCE_DIR}/docs/*.md)
foreach(file IN LISTS guides ITEMS ${SOURCE_DIR}/README.md)
  file(STRINGS ${file} lines REGEX "^tools/install-deps && cmake --workflow --preset release ")
  foreach(line IN LISTS lines)
    if(NOT line STREQUAL command)
      message(FATAL_ERROR "${file} shows the test command\n  ${line}\n"
                          ".ci/run runs\n  ${command}")
    endif()
  endforeach()
  if(file STREQUAL "${SOURCE_DIR}/README.md" AND NOT lines)
    message(FATAL_ERROR "README.md does not show the test command\n  ${command}")
  endif()
endforeach()

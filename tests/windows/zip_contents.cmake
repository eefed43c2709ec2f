# Makes the Windows zip with cpack in a folder of its own and checks what it
# holds: exactly the programs, the README, the LICENSE and the manual pages
# as plain text, in one folder named for the version.
#
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK=... -DVERSION=...
#         -P zip_contents.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(folder dfncheck-${VERSION}-windows-x86_64)
set(zip ${WORK}/${folder}.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${folder}.zip:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE status)
file(GLOB_RECURSE files RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT files)
set(expected LICENSE README.md dfncheck.exe dfncheck.txt dfndump.exe dfndump.txt dfnls.exe
             dfnls.txt)
list(TRANSFORM expected PREPEND ${folder}/)
if(NOT status EQUAL 0 OR NOT files STREQUAL expected)
  message(FATAL_ERROR "The zip holds:\n  ${files}\nexpected:\n  ${expected}")
endif()
foreach(program dfncheck dfndump dfnls)
  file(READ ${WORK}/unpacked/${folder}/${program}.exe magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "4d5a")
    message(FATAL_ERROR "${program}.exe is no Windows program")
  endif()
  file(READ ${WORK}/unpacked/${folder}/${program}.txt page)
  string(ASCII 8 backspace)
  string(ASCII 27 escape)
  string(FIND "${page}" "${backspace}" overstrike)
  string(FIND "${page}" "${escape}" sequence)
  string(TOUPPER ${program} title)
  string(FIND "${page}" "${title}(1)" heading)
  if(NOT overstrike EQUAL -1 OR NOT sequence EQUAL -1 OR heading EQUAL -1)
    message(FATAL_ERROR "${program}.txt is no plain text manual page")
  endif()
endforeach()
file(READ ${WORK}/unpacked/${folder}/LICENSE license)
if(NOT license MATCHES "MIT License")
  message(FATAL_ERROR "LICENSE is not the MIT license")
endif()

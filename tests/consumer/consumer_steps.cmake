# Steps shared by the consumer tests, run as cmake -P scripts. The settings
# of the build under test come from consumer_settings.cmake, which the build
# writes next to the tests.

# dfn_step(<what> <command>...): runs the command; when it fails, the test
# fails with the command's output.
function(dfn_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

# dfn_fresh_directory(<dir>): an empty directory, whatever an earlier run left.
function(dfn_fresh_directory dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
endfunction()

# dfn_configure_and_build(<source> <build> [<cache argument>...]): configures
# the consumer project with the compiler and flags of the build under test,
# and builds it.
function(dfn_configure_and_build source build)
  dfn_step("Configuring ${source}" ${CMAKE_COMMAND} -S ${source} -B ${build} ${DFN_CONSUMER_ARGS}
           ${ARGN})
  dfn_step("Building ${source}" ${CMAKE_COMMAND} --build ${build})
endfunction()

# dfn_expect_run(<program> [ARGS <argument>...] [OUT <text>...]
#                [ERR <text>...] STATUS <status>): runs the program in the
# fixture's directory and compares its whole standard output, standard error
# and exit status. The texts are joined.
function(dfn_expect_run program)
  cmake_parse_arguments(PARSE_ARGV 1 run "" "STATUS" "ARGS;OUT;ERR")
  string(JOIN "" expected_out ${run_OUT})
  string(JOIN "" expected_err ${run_ERR})
  execute_process(COMMAND ${program} ${run_ARGS} WORKING_DIRECTORY ${DFN_CONSUMER_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(JOIN " " command ${program} ${run_ARGS})
  if(NOT out STREQUAL expected_out OR NOT err STREQUAL expected_err
     OR NOT status STREQUAL run_STATUS)
    message(FATAL_ERROR "${command}:\n"
            "expected status ${run_STATUS}, stdout:\n${expected_out}\nstderr:\n${expected_err}\n"
            "got status ${status}, stdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

# dfn_check_query_example(<dfnquery>): the query example on the fixture, in
# file mode and one-category mode, with a fault and without a match.
function(dfn_check_query_example dfnquery)
  dfn_expect_run(${dfnquery} ARGS fixture "dagger*" 0 STATUS 0 OUT
    "[Dagger] at line 3 in file: fixture/items/weapons.dfn\n"
    "  NAME = dagger  (tag 115)\n"
    "  WEIGHT = 10  (tag 196)\n"
    "[dagger short] at line 9 in file: fixture/items/weapons.dfn\n"
    "  name = short dagger  (tag 115)\n")
  dfn_expect_run(${dfnquery} ARGS fixture/items/weapons.dfn sHiElD STATUS 0 OUT
    "[Shield] at line 14 in file: fixture/items/weapons.dfn\n  NAME = buckler  (tag 115)\n")
  dfn_expect_run(${dfnquery} ARGS fixture/broken.dfn Shield STATUS 1 ERR
    "Section start found before section header at line: 0 in file: fixture/broken.dfn\n")
  dfn_expect_run(${dfnquery} ARGS fixture Sword 0 STATUS 1)
endfunction()

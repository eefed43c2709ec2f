# Installs the build under test into a prefix of its own, checks what was
# installed, then builds the query example against the installed package with
# find_package(dfn) and runs it and the installed programs on the fixture.
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)

set(work ${DFN_WORK_DIR}/installed)
set(prefix ${work}/prefix)
dfn_fresh_directory(${work})
dfn_step("Installing" ${CMAKE_COMMAND} --install ${DFN_BUILD_DIR} --prefix ${prefix})

# Exactly the public files, nothing of the library's internals.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected ${DFN_INSTALLED_FILES})
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "Installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The problem matchers are those of the repository, byte for byte.
foreach(matcher IN ITEMS dfncheck-problem-matcher.json dfncheck-gnu-problem-matcher.json)
  file(READ ${DFN_SOURCE_DIR}/.github/${matcher} source_text)
  file(READ ${prefix}/${DFN_DATA_DIR}/dfncheck/${matcher} installed_text)
  if(NOT installed_text STREQUAL source_text)
    message(FATAL_ERROR "The installed ${matcher} differs from .github/${matcher}")
  endif()
endforeach()

# The version file accepts a request of the same major version that is not
# newer than the package.
foreach(request IN ITEMS 0.2:TRUE 0.1:TRUE 0.2.0:TRUE 0.3:FALSE 1.0:FALSE)
  string(REPLACE ":" ";" request ${request})
  list(GET request 0 PACKAGE_FIND_VERSION)
  list(GET request 1 compatible)
  string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include(${prefix}/${DFN_PACKAGE_DIR}/dfnConfigVersion.cmake)
  if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL compatible)
    message(FATAL_ERROR "Version ${PACKAGE_VERSION} answers ${PACKAGE_VERSION_COMPATIBLE} "
                        "to a request for ${PACKAGE_FIND_VERSION}")
  endif()
endforeach()

dfn_configure_and_build(${DFN_SOURCE_DIR}/examples/query ${work}/example
                        -DCMAKE_PREFIX_PATH=${prefix})
dfn_check_query_example(${work}/example/dfnquery)

dfn_expect_run(${prefix}/bin/dfncheck ARGS fixture 0 STATUS 0
               OUT "Checking category: 0\nNo syntax errors detected \n")
dfn_expect_run(${prefix}/bin/dfndump ARGS fixture/broken.dfn STATUS 1
               ERR "Section start found before section header at line: 0 in file: fixture/broken.dfn\n")
# The language server starts; with no client it ends at the end of its input.
execute_process(COMMAND ${prefix}/bin/dfnls INPUT_FILE /dev/null RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL "dfnls: the input ended before exit\n")
  message(FATAL_ERROR "dfnls without a client: status ${status}, stdout:\n${out}\nstderr:\n${err}")
endif()

# The example data directory: clean in all 24 categories, and the example
# finds its sections.
set(progress)
foreach(label IN ITEMS items npcs create region misc skills location menus spells newbie titles
                       advance house colors spawn html race weather harditems command msgboard
                       carve creatures maps)
  string(APPEND progress "Checking ${label}...\n")
endforeach()
dfn_expect_run(${prefix}/bin/dfncheck ARGS ${DFN_SOURCE_DIR}/examples/data STATUS 0
               OUT "${progress}No syntax errors detected \n")
dfn_step("Querying the example data" ${work}/example/dfnquery ${DFN_SOURCE_DIR}/examples/data "*")

# The editor files work from where they were installed.
set(vim_test ${DFN_SOURCE_DIR}/tests/editors/vim_files_test.vim)
set(editor_env XDG_CACHE_HOME=${work}/cache XDG_STATE_HOME=${work}/state)
if(DFN_NVIM)
  dfn_step("Neovim with the installed files" ${CMAKE_COMMAND} -E env ${editor_env}
           DFN_VIM_DIR=${prefix}/${DFN_DATA_DIR}/nvim/site
           ${DFN_NVIM} --headless -n -N -u NONE -i NONE -S ${vim_test})
endif()
if(DFN_VIM)
  dfn_step("Vim with the installed files" ${CMAKE_COMMAND} -E env ${editor_env}
           DFN_VIM_DIR=${prefix}/${DFN_DATA_DIR}/vim/vimfiles
           ${DFN_VIM} -es -n -N -u NONE -i NONE -S ${vim_test})
endif()

# Builds the library from the source tree inside a consumer project with
# add_subdirectory, links the query example against dfn::dfn, and runs it on
# the fixture.
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)

set(work ${DFN_WORK_DIR}/subdirectory)
dfn_fresh_directory(${work})
dfn_configure_and_build(${CMAKE_CURRENT_LIST_DIR}/subdirectory ${work}
                        -DDFN_SOURCE_DIR=${DFN_SOURCE_DIR})
if(EXISTS ${work}/dfn/tests)
  message(FATAL_ERROR "A project that adds dfn with add_subdirectory got its tests too")
endif()
dfn_check_query_example(${work}/dfnquery)

# What the test suite needs in the Windows build, which runs its programs
# under wine (the toolchain's emulator, cmake/wine-run).
#
# GoogleTest is built from Debian's sources, with the project's compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The wine prefix of the build, made once before any test program is run
# (test discovery runs them when they are built; the first start of wine
# takes far longer than a discovery may).
set(DFN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/wine-prefix.stamp
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --boot
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/wine-prefix.stamp
  COMMENT "Making the wine prefix"
  VERBATIM)
add_custom_target(dfn_wine_prefix DEPENDS ${CMAKE_BINARY_DIR}/wine-prefix.stamp)

# Every test run starts wine's session first, so that no test waits for
# wine's helper programs to start.
add_test(NAME wine.session COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --boot)
set_tests_properties(wine.session PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 300)
set(DFN_TEST_PROPERTIES FIXTURES_REQUIRED wine_session)

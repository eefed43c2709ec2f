# Install rules, the exported CMake package and the Debian package.
#
# `cmake --install` puts dfncheck, dfndump and dfnls in bin, the static library in
# lib, the public headers in include/dfn, the package (find_package(dfn) gives
# dfn::dfn) in lib/cmake/dfn, the manual pages in share/man/man1, the problem
# matchers in share/dfncheck and the license in share/doc/dfncheck/copyright.
include(CMakePackageConfigHelpers)

# The Windows build ships the programs alone, as a zip made by
# `cmake --build --preset windows --target package`: dfncheck.exe,
# dfndump.exe, dfnls.exe, README.md, LICENSE and the manual pages as text, all in one
# folder dfncheck-<version>-windows-x86_64.
if(WIN32)
  install(TARGETS dfncheck dfndump RUNTIME DESTINATION .)
  if(TARGET dfnls)
    install(TARGETS dfnls RUNTIME DESTINATION .)
  endif()
  install(FILES README.md LICENSE ${DFN_MAN_TEXT} DESTINATION .)
  set(CPACK_PACKAGE_NAME dfncheck)
  set(CPACK_PACKAGE_VENDOR "dfn developers")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dfncheck-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(DFN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dfn)

install(TARGETS dfncheck dfndump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(DFN_BUILD_LSP)
  install(TARGETS dfnls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The license, where Debian looks for a package's copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dfncheck RENAME copyright)
# The problem matchers, so that a CI job that installed the programs can
# register them (`::add-matcher::`) without a clone of this repository.
install(FILES ${PROJECT_SOURCE_DIR}/.github/dfncheck-problem-matcher.json
              ${PROJECT_SOURCE_DIR}/.github/dfncheck-gnu-problem-matcher.json
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dfncheck)
install(TARGETS dfn EXPORT dfnTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT dfnTargets NAMESPACE dfn:: DESTINATION ${DFN_PACKAGE_DIR})

configure_package_config_file(cmake/dfnConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/dfnConfig.cmake
  INSTALL_DESTINATION ${DFN_PACKAGE_DIR})
# A request for version X.Y accepts an installed X.Z with Z >= Y.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/dfnConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dfnConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/dfnConfigVersion.cmake
  DESTINATION ${DFN_PACKAGE_DIR})

# `cpack -G DEB` in the build directory makes dfncheck_<version>_<arch>.deb
# with everything above, installed under /usr.
set(DFN_PACKAGE_CONTACT "dfn developers" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME dfncheck)
set(CPACK_PACKAGE_VENDOR "dfn developers")
set(CPACK_PACKAGE_CONTACT ${DFN_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checker for game server script definition files (.dfn)")
set(CPACK_PACKAGE_DESCRIPTION
    "dfncheck checks the section syntax of a game server's script definition files and stops at the first fault; dfndump writes the sections it loads as JSON Lines; dfnls is a language server that shows every fault in an editor. The package also holds the static library, its headers and its CMake package (find_package(dfn)).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(DFN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DFN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

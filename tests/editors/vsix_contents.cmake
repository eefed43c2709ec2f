# Opens the VS Code extension's package and checks what it holds: exactly the
# manifest, the bundled client, the grammar and the language configuration as
# in the source folder, README.md and the project's LICENSE. The client is
# one file: it requires nothing but VS Code's API and Node's own modules, the
# language client being bundled into it.
#   cmake -DVSIX=... -DLICENSE=... -DSOURCE=editors/vscode -DWORK=dir -DNODE=node
#         -P vsix_contents.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${VSIX} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot unpack ${VSIX}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
list(SORT files)

set(failures)
set(expected "[Content_Types].xml" extension.vsixmanifest extension/LICENSE.txt
             extension/language-configuration.json extension/out/extension.js
             extension/package.json extension/readme.md extension/syntaxes/dfn.tmLanguage.json)
list(SORT expected)
if(NOT files STREQUAL expected)
  list(APPEND failures "holds ${files}" "instead of ${expected}")
endif()
foreach(pair IN ITEMS "LICENSE.txt=${LICENSE}"
                      "language-configuration.json=${SOURCE}/language-configuration.json"
                      "syntaxes/dfn.tmLanguage.json=${SOURCE}/syntaxes/dfn.tmLanguage.json")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 packed)
  list(GET pair 1 original)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/extension/${packed} ${original}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    list(APPEND failures "extension/${packed} is not ${original}")
  endif()
endforeach()

file(READ ${WORK}/extension/package.json manifest)
string(JSON language GET "${manifest}" contributes languages 0 id)
string(JSON command GET "${manifest}" contributes commands 0 command)
string(JSON title GET "${manifest}" contributes commands 0 title)
if(NOT language STREQUAL "dfn" OR NOT command STREQUAL "dfn.checkDataDirectory"
   OR NOT title STREQUAL "Check data directory")
  list(APPEND failures "manifest contributes ${language}, ${command} \"${title}\"")
endif()

# The client reads its setting, and every module it requires is VS Code's
# API or one of Node's.
file(READ ${WORK}/extension/out/extension.js client)
if(NOT client MATCHES "\"server\\.path\"")
  list(APPEND failures "out/extension.js does not read the setting server.path")
endif()
execute_process(COMMAND ${NODE} -p "require('module').builtinModules.join(';')"
                OUTPUT_VARIABLE builtins OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT "fs" IN_LIST builtins)
  message(FATAL_ERROR "Cannot list Node's modules with ${NODE}")
endif()
string(REGEX MATCHALL "require\\(\"[^\"]*\"\\)" requires "${client}")
list(REMOVE_DUPLICATES requires)
set(required_vscode FALSE)
foreach(call IN LISTS requires)
  string(REGEX REPLACE "^require\\(\"(node:)?([^\"]*)\"\\)$" "\\2" module "${call}")
  if(module STREQUAL "vscode")
    set(required_vscode TRUE)
  elseif(NOT module IN_LIST builtins)
    list(APPEND failures "out/extension.js requires ${module}, which is not bundled")
  endif()
endforeach()
if(NOT required_vscode)
  list(APPEND failures "out/extension.js does not require vscode")
endif()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "${VSIX}:\n  ${failures}")
endif()
list(LENGTH files count)
message(STATUS "${VSIX}: ${count} files, a client of ${requires}")

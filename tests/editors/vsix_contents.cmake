# Opens the VS Code extension's package and checks what it holds: the
# manifest, the compiled client, the grammar and the language configuration
# as in the source folder, the project's LICENSE, the client's runtime
# packages, and nothing of the sources, the tests or the build tools.
#   cmake -DVSIX=... -DLICENSE=... -DSOURCE=editors/vscode -DWORK=dir -P vsix_contents.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${VSIX} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot unpack ${VSIX}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)

set(failures)
foreach(required IN ITEMS "[Content_Types].xml" extension.vsixmanifest extension/package.json
                          extension/readme.md extension/out/extension.js
                          extension/node_modules/vscode-languageclient/package.json)
  if(NOT required IN_LIST files)
    list(APPEND failures "missing ${required}")
  endif()
endforeach()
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

# Nothing but the package's own files and the client's runtime packages.
foreach(file IN LISTS files)
  if(file MATCHES "^extension/node_modules/(@types|@vscode|typescript|vscode-tmgrammar-test|vscode-textmate|vscode-oniguruma)/"
     OR (NOT file MATCHES "^extension/node_modules/"
         AND file MATCHES "(^extension/(src|tests)/|\\.ts$|\\.map$|\\.log$|\\.vsix$|tsconfig|make-vsix|\\.vscodeignore$)"))
    list(APPEND failures "packed: ${file}")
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
file(READ ${WORK}/extension/out/extension.js client)
if(NOT client MATCHES "vscode-languageclient/node" OR NOT client MATCHES "dfn\\.server\\.path|server\\.path")
  list(APPEND failures "out/extension.js is not the compiled client")
endif()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "${VSIX}:\n  ${failures}")
endif()
list(LENGTH files count)
message(STATUS "${VSIX}: ${count} files")

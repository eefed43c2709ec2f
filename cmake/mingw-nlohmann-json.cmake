# nlohmann_json for the Windows build: the library is headers only, and a
# folder that holds nothing but Debian's copy of them stands for
# /usr/include, which is the Linux system's.
set(dfn_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${dfn_json_include})
file(CREATE_LINK /usr/include/nlohmann ${dfn_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dfn_json_include}
                      INTERFACE_INCLUDE_DIRECTORIES ${dfn_json_include})

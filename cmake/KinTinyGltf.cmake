# tinygltf's code, compiled once for the whole project:
# tinygltf/tiny_gltf.cpp with the settings of
# tinygltf/gltf_model.h (no image decoding, no file access of its
# own, the project's nlohmann-json). Debian's shared library, built with
# other settings, is never linked; only its header is used.
#
# `kin_tinygltf` is an object library: each static library that uses it
# (the glTF importer's `kin_import_gltf`, the glTF writer's
# `kin_gltf_writer`) links it, which puts the object into that archive. The
# linker then takes tinygltf from the same archive as the code that calls
# it, before any shared library: libdraco, which Assimp brings in, exports a
# tinygltf of its own, with another layout. Defines nothing when tinygltf or
# nlohmann-json is missing.

if(TARGET kin_tinygltf OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_package(TinyGLTF 2.7 CONFIG QUIET)
find_package(nlohmann_json 3 CONFIG QUIET)
if(NOT TinyGLTF_FOUND OR NOT nlohmann_json_FOUND)
  return()
endif()
get_target_property(KIN_TINYGLTF_INCLUDE TinyGLTF::TinyGLTF
                    INTERFACE_INCLUDE_DIRECTORIES)
add_library(kin_tinygltf OBJECT
            ${PROJECT_SOURCE_DIR}/tinygltf/tiny_gltf.cpp)
target_include_directories(kin_tinygltf SYSTEM PUBLIC ${KIN_TINYGLTF_INCLUDE})
target_link_libraries(kin_tinygltf PUBLIC kin_compile_options
                                          nlohmann_json::nlohmann_json)

# The sources that several libFuzzer targets are built from, each compiled
# once per build tree with the fuzzing flags (KIN_FUZZ_FLAGS) into an
# object library that those targets link: kin's base library (base/), the
# KIN reader, the FBX parser, the transform arithmetic every importer
# uses, and the pose sampling. A target links exactly the objects it listed
# before; only their compilation is shared.

set(KIN_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined
                   -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Makes the object library kin_fuzz_<group> unless it exists: `group` is
# one of base (base/, which every other group needs), reader (the reader
# library), fbx_document (the FBX parser), transforms (host/base's
# transform math, axes and up inference, host/source/'s transform parts and
# scene promises) and pose (host/pose's key and curve sampling, layer
# blending, skeleton layout and up, key spacing and pose sampler).
function(kin_fuzz_objects group)
  if(TARGET kin_fuzz_${group})
    return()
  endif()
  set(host ${PROJECT_SOURCE_DIR}/host)
  if(group STREQUAL "base")
    set(sources ${KIN_BASE_SOURCES})
  elseif(group STREQUAL "reader")
    set(sources ${KIN_READER_SOURCES})
  elseif(group STREQUAL "fbx_document")
    get_property(sources GLOBAL PROPERTY KIN_FBX_DOCUMENT_SOURCES)
  elseif(group STREQUAL "transforms")
    set(sources ${host}/base/transform_math.cpp ${host}/base/axes.cpp
                ${host}/base/up_inference.cpp
                ${host}/source/transform_parts.cpp
                ${host}/source/scene_promises.cpp)
  elseif(group STREQUAL "pose")
    set(sources ${host}/pose/key_sampling.cpp ${host}/pose/curve_sampling.cpp
                ${host}/pose/layer_blend.cpp ${host}/pose/skeleton_layout.cpp
                ${host}/pose/skeleton_up.cpp ${host}/pose/key_spacing.cpp
                ${host}/pose/pose_sampler.cpp)
  else()
    message(FATAL_ERROR "kin_fuzz_objects: no group '${group}'")
  endif()
  add_library(kin_fuzz_${group} OBJECT ${sources})
  target_link_libraries(kin_fuzz_${group} PRIVATE kin_compile_options)
  target_compile_options(kin_fuzz_${group} PRIVATE ${KIN_FUZZ_FLAGS})
endfunction()

# Builds libFuzzer target `target` from `main` and the given groups of
# shared objects (see kin_fuzz_objects), the sources after GROUPS compiled
# for it alone: `kin_fuzz_target(TARGET MAIN [SOURCES...] GROUPS G...)`.
function(kin_fuzz_target target main)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;GROUPS")
  add_executable(${target} ${main} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE kin_compile_options)
  foreach(group IN LISTS arg_GROUPS)
    kin_fuzz_objects(${group})
    target_link_libraries(${target} PRIVATE kin_fuzz_${group})
  endforeach()
  target_compile_options(${target} PRIVATE ${KIN_FUZZ_FLAGS})
  target_link_options(${target} PRIVATE ${KIN_FUZZ_FLAGS})
endfunction()

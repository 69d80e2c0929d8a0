# Runs check_includes.cmake on small trees made here, each with the includes
# of one case, and checks what it says: that an allowed include passes and
# that each kind of include against the map fails, naming the file and the
# include. The last cases hold the project's own table (docs/layers.txt) to
# the arrows docs/architecture.md draws.
#
#   cmake -DCHECK=<check_includes.cmake> -DTABLE=<docs/layers.txt>
#         -DWORK_DIR=<an empty folder of the build> -P CheckIncludesTest.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")
set(case_number 0)

# Makes a tree under WORK_DIR with `table_text` as its table (or the
# project's table when it is REAL) and a file for each `PATH:INCLUDE|...`
# of FILES, runs the check on it and records a failure unless it passes
# (EXPECT PASS) or fails with output matching each of MATCHES.
function(check_case name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TABLE;EXPECT" "FILES;MATCHES")
  math(EXPR number "${case_number} + 1")
  set(case_number ${number} PARENT_SCOPE)
  set(tree "${WORK_DIR}/case${number}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  if(arg_TABLE STREQUAL "REAL")
    set(table "${TABLE}")
  else()
    set(table "${tree}/layers.txt")
    string(REPLACE "|" "\n" text "${arg_TABLE}")
    file(WRITE "${table}" "${text}\n")
  endif()
  # Every folder the table checks must exist.
  file(STRINGS "${table}" lines REGEX "^sources[ \t]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(POP_FRONT words)
    foreach(folder IN LISTS words)
      file(MAKE_DIRECTORY "${tree}/${folder}")
    endforeach()
  endforeach()
  foreach(entry IN LISTS arg_FILES)
    string(REGEX MATCH "^([^:]+):?(.*)$" ignored "${entry}")
    set(path "${CMAKE_MATCH_1}")
    string(REPLACE "|" ";" includes "${CMAKE_MATCH_2}")
    set(text "// ${path}\n#include <vector>\n")
    foreach(include IN LISTS includes)
      string(APPEND text "#include \"${include}\"\n")
    endforeach()
    file(WRITE "${tree}/${path}" "${text}")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DTABLE=${table} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  # The message wraps long lines; compare with every run of blanks as one.
  string(REGEX REPLACE "[ \t\n]+" " " said_flat "${said}")
  if(arg_EXPECT STREQUAL "PASS")
    if(NOT result EQUAL 0)
      list(APPEND failures "${name}: expected to pass, failed:\n${said}")
    endif()
  else()
    if(result EQUAL 0)
      list(APPEND failures "${name}: expected to fail, passed:\n${said}")
    endif()
    foreach(pattern IN LISTS arg_MATCHES)
      if(NOT said_flat MATCHES "${pattern}")
        list(APPEND failures "${name}: expected output matching `${pattern}`, got:\n${said}")
      endif()
    endforeach()
  endif()
  file(REMOVE_RECURSE "${tree}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(small_table "sources a b|search s|a/ b/ c/single.h|b/ -|b/inner/ -|c/ -|s/ -|d/ b/*")

check_case("includes of the own layer, of a use, beside and third-party"
  TABLE "${small_table}" EXPECT PASS
  FILES "a/x.cpp:a/z.h|z.h|b/y.h|not_kins.h|c/single.h"
        "a/z.h" "b/y.h" "c/single.h")
check_case("an include going up"
  TABLE "${small_table}" EXPECT FAIL
  FILES "a/x.cpp" "b/y.h:a/x.cpp"
  MATCHES "b/y.h: includes \"a/x.cpp\" \\(a/x.cpp, layer a/\\), which layer b/ may not use")
check_case("F/ is that layer alone, not a layer inside it"
  TABLE "${small_table}" EXPECT FAIL
  FILES "a/x.cpp:b/inner/w.h" "b/inner/w.h"
  MATCHES "a/x.cpp: includes \"b/inner/w.h\"" "layer b/inner/\\), which layer a/ may not use")
check_case("F/* is everything under F/"
  TABLE "sources a b d|d/ b/*|b/ -|b/inner/ -" EXPECT PASS
  FILES "d/x.cpp:b/y.h|b/inner/w.h" "b/y.h" "b/inner/w.h")
check_case("a single file allowed is that file alone"
  TABLE "${small_table}" EXPECT FAIL
  FILES "a/x.cpp:c/other.h" "c/single.h" "c/other.h"
  MATCHES "a/x.cpp: includes \"c/other.h\"")
check_case("a file of no layer"
  TABLE "sources a e|a/ -" EXPECT FAIL
  FILES "e/x.cpp"
  MATCHES "e/x.cpp: belongs to no layer")
check_case("an include of a file of no layer"
  TABLE "sources a|a/ -" EXPECT FAIL
  FILES "a/x.cpp:e/y.h" "e/y.h"
  MATCHES "a/x.cpp: includes e/y.h, which belongs to no layer")
check_case("a bare name found in a search folder is checked"
  TABLE "${small_table}" EXPECT FAIL
  FILES "b/y.h:helper.h" "s/helper.h"
  MATCHES "b/y.h: includes \"helper.h\" \\(s/helper.h, layer s/\\)")
check_case("a bare name of kin's found nowhere the check looks"
  TABLE "sources a b|a/ -|b/ -" EXPECT FAIL
  FILES "a/x.cpp:hidden.h" "b/hidden.h"
  MATCHES "a/x.cpp: includes \"hidden.h\", found neither beside it")
check_case("every fault is named, not only the first"
  TABLE "${small_table}" EXPECT FAIL
  FILES "a/x.cpp" "b/y.h:a/x.cpp" "b/inner/w.h:a/x.cpp"
  MATCHES "2 include\\(s\\) against the map" "b/y.h: includes" "b/inner/w.h: includes")

# The project's table: the arrows docs/architecture.md draws, and the ones
# it forbids.
check_case("the project's table: the arrows it draws"
  TABLE REAL EXPECT PASS
  FILES "host/import/file_importer.cpp:host/import/gltf/gltf_importer.h|host/source/importer.h|chunkfile/format.h"
        "host/import/gltf/gltf_importer.h:host/source/importer.h|tinygltf/gltf_model.h"
        "host/source/importer.h:host/base/axes.h|base/result.h"
        "host/base/axes.h:base/result.h" "base/result.h" "chunkfile/format.h"
        "tinygltf/gltf_model.h"
        "host/pose/pose_sampler.h:host/source/importer.h|scene/scene.h"
        "scene/scene.h"
        "host/run/export_runner.h:host/pose/pose_sampler.h|progress/p.h"
        "progress/p.h:base/result.h"
        "reader/reader.h:base/result.h|chunkfile/format.h"
        "convert/gltf_writer.h:reader/reader.h|tinygltf/gltf_model.h"
        "tools/command.h:host/run/export_runner.h|convert/gltf_writer.h"
        "animfile/w.h:chunkfile/format.h|scene/scene.h")
foreach(arrow
    "host/import/gltf/g.h:host/import/file_importer.h"     # a format to the dispatch
    "host/import/gltf/g.h:host/import/fbx/f.h"             # a format to another
    "host/pose/p.h:host/import/file_importer.h"            # pose to an importer
    "host/base/b.h:host/source/importer.h"                 # host base up
    "host/source/s.h:host/import/file_importer.h"          # the interface to the dispatch
    "host/job/j.h:host/run/export_runner.h"                # job to the runner
    "host/run/r.h:tools/command.h"                         # the host to the tools
    "host/job/j.h:reader/reader.h"                         # the host to the reader
    "reader/reader.h:progress/p.h"                         # the reader to progress
    "reader/reader.h:chunkfile/chunk.h"                    # the module beyond format.h
    "base/b.h:reader/reader.h"                             # base to anything
    "chunkfile/c.h:base/result.h"                          # the module to base
    "scene/scene.h:animfile/w.h"                           # within the module, down to up
    "convert/gltf_writer.h:host/import/gltf/g.h"           # the writer to the importer
    "viewer/v.h:tools/command.h"                           # the viewer to the tools
    "tests/abi/t.cpp:plugin/kinexport.h")                  # the hand-built host
  string(REGEX MATCH "^([^:]+):(.*)$" ignored "${arrow}")
  set(from "${CMAKE_MATCH_1}")
  set(to "${CMAKE_MATCH_2}")
  string(REPLACE "." "\\." from_pattern "${from}")
  string(REPLACE "." "\\." to_pattern "${to}")
  check_case("the project's table forbids ${from} -> ${to}"
    TABLE REAL EXPECT FAIL
    FILES "${arrow}" "${to}"
    MATCHES "${from_pattern}: includes \"${to_pattern}\"")
endforeach()

if(failures)
  list(JOIN failures "\n\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${case_number} cases: the check passes and fails as it should")

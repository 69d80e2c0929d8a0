# Checks every `#include "..."` of kin's own sources against the map of
# which folder may use which (docs/layers.txt), and fails naming each
# include that goes against it. Run as a script:
#
#   cmake -DROOT=<top of the checkout> -DTABLE=<the table> -P check_includes.cmake
#
# The table's lines (after `#` everything is a comment):
#   sources FOLDER...           the folders whose files are checked
#   search FOLDER...            folders on an include path besides the top,
#                               where a bare name is looked for
#   FOLDER/ USES...             a layer and what its files may include besides
#                               their own layer: `F/` the layer F/ alone,
#                               `F/*` everything under F/, a path without a
#                               trailing `/` that one file; `-` for nothing
# A file belongs to the longest layer its path starts with. An include names
# a file of the checkout when it exists beside the including file, under the
# top or under a search folder (in that order); anything else (a system or
# third-party header) is not kin's and is not checked, unless one of the
# checked files has its name. An include of kin's
# own is allowed when it is in the including file's own layer or under one
# of the layer's uses. Every checked file and every included file of the
# checkout must belong to a layer.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT DEFINED TABLE)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR -DTABLE=FILE -P check_includes.cmake")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)
if(NOT EXISTS "${TABLE}")
  message(FATAL_ERROR "the table of layers ${TABLE} does not exist")
endif()

# Reads the table into `sources`, `search`, `layers` and `uses_<layer>`.
set(sources "")
set(search "")
set(layers "")
file(STRINGS "${TABLE}" table_lines)
set(line_number 0)
foreach(line IN LISTS table_lines)
  math(EXPR line_number "${line_number} + 1")
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words head)
  if(head STREQUAL "sources")
    list(APPEND sources ${words})
  elseif(head STREQUAL "search")
    list(APPEND search ${words})
  elseif(head MATCHES "/$")
    if(head IN_LIST layers)
      message(FATAL_ERROR "${TABLE}:${line_number}: the layer ${head} is listed twice")
    endif()
    if(NOT words)
      message(FATAL_ERROR "${TABLE}:${line_number}: ${head} says nothing of what it uses (`-` for nothing)")
    endif()
    list(REMOVE_ITEM words "-")
    list(APPEND layers ${head})
    set("uses_${head}" ${words})
  else()
    message(FATAL_ERROR "${TABLE}:${line_number}: expected `sources`, `search` or a layer ending in `/`, got `${head}`")
  endif()
endforeach()
if(NOT sources)
  message(FATAL_ERROR "${TABLE}: no `sources` line: nothing to check")
endif()

# Sets `out` to the longest layer `path` (relative to the top) starts with,
# or to "" when none does.
function(layer_of path out)
  set(best "")
  string(LENGTH "${best}" best_length)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}" length)
    string(SUBSTRING "${path}" 0 ${length} start)
    if(start STREQUAL layer AND length GREATER best_length)
      set(best "${layer}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sets `out` to the path, relative to the top, of the file that `name`
# included from `directory` (absolute) names, or to "" when it is no file of
# the checkout.
function(resolve name directory out)
  set(${out} "" PARENT_SCOPE)
  set(candidates "${directory}/${name}" "${root}/${name}")
  foreach(folder IN LISTS search)
    list(APPEND candidates "${root}/${folder}/${name}")
  endforeach()
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      get_filename_component(candidate "${candidate}" ABSOLUTE)
      file(RELATIVE_PATH relative "${root}" "${candidate}")
      if(NOT relative MATCHES "^\\.\\./")
        set(${out} "${relative}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
endfunction()

set(files "")
foreach(folder IN LISTS sources)
  if(NOT IS_DIRECTORY "${root}/${folder}")
    message(FATAL_ERROR "${TABLE}: the sources folder ${folder} does not exist under ${root}")
  endif()
  file(GLOB_RECURSE found RELATIVE "${root}"
       "${root}/${folder}/*.h" "${root}/${folder}/*.hpp"
       "${root}/${folder}/*.cpp" "${root}/${folder}/*.cc"
       "${root}/${folder}/*.inl")
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
# The names of the checked files: an include that names one of them but
# is found nowhere the check looks must not pass as a third-party header.
set(names "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  list(APPEND names "${name}")
endforeach()

set(faults "")
set(include_count 0)
foreach(file IN LISTS files)
  layer_of("${file}" layer)
  if(layer STREQUAL "")
    list(APPEND faults "${file}: belongs to no layer of ${TABLE}")
    continue()
  endif()
  get_filename_component(directory "${root}/${file}" DIRECTORY)
  file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" ignored "${line}")
    set(name "${CMAKE_MATCH_1}")
    resolve("${name}" "${directory}" target)
    if(target STREQUAL "")
      get_filename_component(base_name "${name}" NAME)
      if(base_name IN_LIST names)
        list(APPEND faults
             "${file}: includes \"${name}\", found neither beside it, nor at the top, nor in a `search` folder of ${TABLE}, though a file of that name is kin's")
      endif()
      continue()
    endif()
    math(EXPR include_count "${include_count} + 1")
    layer_of("${target}" target_layer)
    if(target_layer STREQUAL "")
      list(APPEND faults "${file}: includes ${target}, which belongs to no layer of ${TABLE}")
      continue()
    endif()
    if(target_layer STREQUAL layer)
      continue()
    endif()
    set(allowed FALSE)
    foreach(use IN LISTS "uses_${layer}")
      if(use MATCHES "^(.*/)\\*$")
        set(folder "${CMAKE_MATCH_1}")
        string(LENGTH "${folder}" length)
        string(SUBSTRING "${target}" 0 ${length} start)
        if(start STREQUAL folder)
          set(allowed TRUE)
          break()
        endif()
      elseif(use MATCHES "/$")
        if(target_layer STREQUAL use)
          set(allowed TRUE)
          break()
        endif()
      elseif(target STREQUAL use)
        set(allowed TRUE)
        break()
      endif()
    endforeach()
    if(NOT allowed)
      list(APPEND faults
           "${file}: includes \"${name}\" (${target}, layer ${target_layer}), which layer ${layer} may not use")
    endif()
  endforeach()
endforeach()

list(LENGTH files file_count)
if(faults)
  list(LENGTH faults fault_count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR
    "${fault_count} include(s) against the map of layers in ${TABLE} (docs/architecture.md says why):\n  ${text}\n")
endif()
message(STATUS "${file_count} files, ${include_count} includes of kin's own: each within its layer's uses")

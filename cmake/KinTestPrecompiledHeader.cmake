# One precompiled header for the GoogleTest suites: GoogleTest and the
# standard library headers that most suites include
# (tests/support/precompiled_test_headers.h), parsed once per build tree
# by `kin_test_pch` and reused by every test program that links
# GoogleTest. Parsing them is most of the work of compiling a small suite,
# in the sanitizer build above all. Headers whose cost is in the templates
# a file instantiates, not in parsing (nlohmann/json), are left out: a
# precompiled header does not save that work, and loading them would slow
# every other file.
#
# On with -DKIN_PRECOMPILED_HEADERS=ON (tests/run_all.sh turns it on), for
# GCC only. Off by default: ccache does not cache a file compiled with a
# precompiled header unless told to be sloppy about it, and a build without
# one checks that every file includes what it uses.

option(KIN_PRECOMPILED_HEADERS
       "Build the test suites with one precompiled header of GoogleTest and the standard library"
       OFF)

# Makes the `kin_test_pch` target, when precompiled headers are on and the
# compiler is GCC; does nothing otherwise.
function(kin_test_pch_target)
  if(NOT KIN_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(kin_test_pch OBJECT
              ${PROJECT_SOURCE_DIR}/tests/support/precompiled_test_headers.cpp)
  # GoogleTest's own definitions: the header is compiled as the suites
  # compile it.
  target_link_libraries(kin_test_pch PRIVATE kin_compile_options GTest::gtest)
  target_precompile_headers(kin_test_pch PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/precompiled_test_headers.h)
endfunction()

# Every executable under `dir` (and its subdirectories) that links
# GoogleTest reuses kin_test_pch's header. Call it after the test folders
# have been added.
function(kin_use_test_pch dir)
  if(NOT TARGET kin_test_pch)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM kin_test_pch)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    kin_use_test_pch(${subdirectory})
  endforeach()
endfunction()

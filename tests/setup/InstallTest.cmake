# `cmake --install` of a build into a new prefix P: P/bin/kin exports with
# the plug-in it finds in P/lib/kin/ (also when started through a symbolic
# link), the same file as the build tree's kin; a kin with no plug-in in
# reach fails (exit 4) naming where it looked and --plugin, and works when
# given --plugin.
# Usage: cmake -DBUILD_DIR=D -DBUILD_KIN=EXE -DEXAMPLES_DIR=D -DWORK_DIR=D
#        -P InstallTest.cmake

foreach(variable BUILD_DIR BUILD_KIN EXAMPLES_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(input ${EXAMPLES_DIR}/wave.bvh)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(installed bin/kin lib/kin/kinexport.so)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "cmake --install put no ${installed} in the prefix:\n${output}")
  endif()
endforeach()

# Runs `kin export INPUT -o OUTPUT ARGS...`; fails unless it exits with
# `expected`. Leaves its stderr in `export_error`.
function(export_with kin output expected)
  execute_process(COMMAND ${kin} export ${input} -o ${output} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
  if(NOT result STREQUAL expected)
    message(FATAL_ERROR "${kin} export ${input} ${ARGN}: exit ${result}, "
                        "expected ${expected}:\n${out}${error}")
  endif()
  set(export_error "${error}" PARENT_SCOPE)
endfunction()

# The build tree's kin gives the file every other way must give.
export_with(${BUILD_KIN} ${WORK_DIR}/built.kin 0)
file(SHA256 ${WORK_DIR}/built.kin expected)

function(expect_same_file path what)
  file(SHA256 ${path} seen)
  if(NOT seen STREQUAL expected)
    message(FATAL_ERROR "${what}: ${path} differs from the build tree's export")
  endif()
endfunction()

export_with(${prefix}/bin/kin ${WORK_DIR}/installed.kin 0)
expect_same_file(${WORK_DIR}/installed.kin "installed kin")

file(MAKE_DIRECTORY ${WORK_DIR}/links)
file(CREATE_LINK ${prefix}/bin/kin ${WORK_DIR}/links/kin SYMBOLIC)
export_with(${WORK_DIR}/links/kin ${WORK_DIR}/linked.kin 0)
expect_same_file(${WORK_DIR}/linked.kin "installed kin through a link")

# Alone: no kinexport.so beside it nor in ../lib/kin/.
file(MAKE_DIRECTORY ${WORK_DIR}/alone/bin)
file(COPY ${prefix}/bin/kin DESTINATION ${WORK_DIR}/alone/bin)
export_with(${WORK_DIR}/alone/bin/kin ${WORK_DIR}/alone.kin 4)
foreach(needed "cannot find the export plug-in"
               "'${WORK_DIR}/alone/bin/kinexport.so'"
               "'${WORK_DIR}/alone/bin/../lib/kin/kinexport.so'"
               "--plugin PATH")
  string(FIND "${export_error}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kin without a plug-in does not say \"${needed}\":\n${export_error}")
  endif()
endforeach()
if(EXISTS ${WORK_DIR}/alone.kin)
  message(FATAL_ERROR "kin without a plug-in wrote ${WORK_DIR}/alone.kin")
endif()
export_with(${WORK_DIR}/alone/bin/kin ${WORK_DIR}/given.kin 0
            --plugin ${prefix}/lib/kin/kinexport.so)
expect_same_file(${WORK_DIR}/given.kin "kin given --plugin")

file(REMOVE_RECURSE ${WORK_DIR})

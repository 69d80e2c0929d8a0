# Configures view_script_project/ once with the npm packages missing, then
# only builds it while they come (as `npm ci` writes them), are installed
# anew, and go: each change must configure the project anew by itself,
# once, and a build with nothing changed must not.
# Usage: cmake -DGENERATOR=G -DPROJECT_DIR=D -DMODULE_DIR=D -DWORK_DIR=D
#        -P ViewScriptReconfigureTest.cmake

foreach(variable GENERATOR PROJECT_DIR MODULE_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

set(checkout ${WORK_DIR}/checkout)
set(modules ${checkout}/node_modules)
set(build ${checkout}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${build})

# Fails unless configures.txt holds exactly `expected` (one ON/OFF a line).
function(expect_configures expected what)
  file(STRINGS ${build}/configures.txt seen)
  if(NOT "${seen}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: configure runs were [${seen}], expected [${expected}]")
  endif()
endfunction()

function(build_project what)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: the build failed:\n${output}")
  endif()
endfunction()

# Files get times a whole second apart, whatever the file system keeps.
function(wait_a_second)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
endfunction()

# Node.js is taken as found (any program will do): only the packages count.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR}
          -DMODULE_DIR=${MODULE_DIR} -DNODE_MODULES=${modules}
          -DKIN_NODE_EXECUTABLE=${CMAKE_COMMAND}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring failed:\n${output}")
endif()
foreach(needed "kin view needs the page's script" "run 'npm ci'"
               "then 'cmake -S ${PROJECT_DIR} -B ${build}'")
  string(FIND "${output}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the configure output does not say \"${needed}\":\n${output}")
  endif()
endforeach()
expect_configures("OFF" "first configure")

build_project("without packages")
build_project("without packages, again")
expect_configures("OFF" "builds with nothing changed")

# What npm ci leaves: the packages, then its record of them.
wait_a_second()
foreach(package three esbuild)
  file(WRITE ${modules}/${package}/package.json "{\"name\": \"${package}\"}\n")
endforeach()
file(WRITE ${modules}/.package-lock.json "{}\n")
build_project("after npm ci")
expect_configures("OFF;ON" "a build after npm ci")
build_project("after npm ci, again")
expect_configures("OFF;ON" "a second build after npm ci")

wait_a_second()
file(WRITE ${modules}/.package-lock.json "{\"again\": true}\n")
build_project("after npm ci run again")
expect_configures("OFF;ON;ON" "a build after npm ci ran again")

file(REMOVE_RECURSE ${modules})
build_project("after the packages went")
expect_configures("OFF;ON;ON;OFF" "a build after the packages went")
build_project("after the packages went, again")
expect_configures("OFF;ON;ON;OFF" "a second build after the packages went")

file(REMOVE_RECURSE ${WORK_DIR})

# A kin built without the page's script: `kin view`, with whatever
# arguments, exits 1 (usage) with one error line that says what to run,
# writes nothing, and the command is listed by `kin --help`.
# Usage: cmake -DKIN=EXE -DEXAMPLES_DIR=D -DWORK_DIR=D
#        -P ViewWithoutScriptTest.cmake

foreach(variable KIN EXAMPLES_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(expected_error
    "kin: kin view needs the page's script, which this kin was built without (it needs Node.js and the npm packages): run 'npm ci' at the top of the checkout, then 'cmake -S . -B build' and build kin again\n")

# Each case: the arguments after `kin view`, separated by "|".
set(cases
  "${EXAMPLES_DIR}/wave.bvh|-o|${WORK_DIR}/wave.html"
  "${EXAMPLES_DIR}/wave.bvh|--fps|60|--animation|wave|-q"
  ""
  "--no-such-option")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" arguments "${case}")
  execute_process(COMMAND ${KIN} view ${arguments}
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE error)
  if(NOT result STREQUAL "1" OR NOT output STREQUAL ""
     OR NOT error STREQUAL expected_error)
    message(FATAL_ERROR "kin view ${arguments}: exit ${result}, stdout "
                        "[${output}], stderr [${error}]; expected exit 1, "
                        "nothing on stdout and [${expected_error}]")
  endif()
endforeach()
file(GLOB left ${WORK_DIR}/*)
if(left)
  message(FATAL_ERROR "kin view wrote [${left}]")
endif()

execute_process(COMMAND ${KIN} --help RESULT_VARIABLE result
                OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "\n  view +Write one HTML page")
  message(FATAL_ERROR "kin --help (exit ${result}) lists no view command:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

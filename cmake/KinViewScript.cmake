# Whether the script of the page that `kin view` writes can be built: it
# needs Node.js and the npm packages three and esbuild (`npm ci` at the top
# of the checkout). Used by viewer/CMakeLists.txt.
#
# kin_view_script_check(NODE_MODULES RESULT_VAR) sets RESULT_VAR to ON or
# OFF in the caller's scope, says at configure time what to run when OFF,
# and makes the build configure anew by itself when `npm ci` later adds,
# changes or removes the packages: the build system depends on npm's record
# of what it installed (NODE_MODULES/.package-lock.json), or while that is
# missing on the folder that gets it (NODE_MODULES, else its parent: a new
# entry changes a folder's time).

function(kin_view_script_check node_modules result_var)
  find_program(KIN_NODE_EXECUTABLE node)
  get_filename_component(checkout "${node_modules}" DIRECTORY)
  if(EXISTS "${node_modules}/.package-lock.json")
    set(watched "${node_modules}/.package-lock.json")
  elseif(IS_DIRECTORY "${node_modules}")
    set(watched "${node_modules}")
  else()
    set(watched "${checkout}")
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY
               CMAKE_CONFIGURE_DEPENDS "${watched}")

  if(KIN_NODE_EXECUTABLE
     AND EXISTS "${node_modules}/three/package.json"
     AND EXISTS "${node_modules}/esbuild/package.json")
    set(${result_var} ON PARENT_SCOPE)
    return()
  endif()
  if(NOT KIN_NODE_EXECUTABLE)
    set(missing "Node.js (not found) and the npm packages")
  else()
    set(missing "the npm packages (not in ${node_modules})")
  endif()
  message(STATUS
    "kin view needs the page's script, which needs ${missing}: run 'npm ci' "
    "in ${checkout} (cmake/install-debian-deps.sh installs Node.js and runs "
    "it), then 'cmake -S ${CMAKE_SOURCE_DIR} -B ${CMAKE_BINARY_DIR}' (a build "
    "after npm ci configures anew by itself). Until then kin view says so.")
  set(${result_var} OFF PARENT_SCOPE)
endfunction()

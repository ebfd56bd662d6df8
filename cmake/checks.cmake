# Checks of the sources that fail the build: each is a script run in CMake's script mode, and the
# `checks` target (part of every full build, and of `make build`) runs them all.
add_custom_target(checks ALL)

# brimvex_check(name script args...): the target check_<name> runs `cmake args... -P script`; a
# failing script stops the build with its message.
function(brimvex_check name script)
  add_custom_target(check_${name}
    COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${script}
    COMMENT "checking the ${name}"
    VERBATIM)
  add_dependencies(checks check_${name})
endfunction()

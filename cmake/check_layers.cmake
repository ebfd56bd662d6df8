# The layer check: at every build, each folder under src/ may include only its own headers and
# those of the libraries it declares; a feature includes only the hooks.h (or, from its routes
# files, the routes.h) of another feature; only routes files of a feature include http/.
get_property(layers GLOBAL PROPERTY BRIMVEX_LAYERS)
string(REPLACE ";" "|" layers_arg "${layers}")
add_custom_target(check_layers ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src "-DLAYERS=${layers_arg}"
          -P ${CMAKE_SOURCE_DIR}/cmake/check_layers_run.cmake
  COMMENT "checking the include layers"
  VERBATIM)

# The layer check (cmake/check_layers_run.cmake): each folder under src/ includes, in either form,
# only its own headers and those of the libraries it declares; a feature includes only the public
# headers of another feature, and its routes.h only from routes files; only a feature's routes files
# include http/; third-party headers stay in their folder (SQLite in db/, Beast and Asio in the
# transport of http/, libsodium and OpenSSL in base/crypto*, libcups and libcurl in platform/).
get_property(layers GLOBAL PROPERTY BRIMVEX_LAYERS)
string(REPLACE ";" "|" layers_arg "${layers}")
brimvex_check(layers ${CMAKE_SOURCE_DIR}/cmake/check_layers_run.cmake
  -DSRC=${CMAKE_SOURCE_DIR}/src "-DLAYERS=${layers_arg}")

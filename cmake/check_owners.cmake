# The table-owner check: at every build, a feature's SQL writes only the tables its CMake line OWNS
# (the store's own tables below belong to db/), and a feature with READS reads directly only the
# tables it owns or lists there. Everything else goes through the owner's operations.
set(BRIMVEX_STORE_TABLES schema_migrations idempotency_keys audit_log)
get_property(owners GLOBAL PROPERTY BRIMVEX_OWNERS)
string(REPLACE ";" "|" owners_arg "${owners}")
string(REPLACE ";" "," store_arg "${BRIMVEX_STORE_TABLES}")
brimvex_check(owners ${CMAKE_SOURCE_DIR}/cmake/check_owners_run.cmake
  -DSRC=${CMAKE_SOURCE_DIR}/src "-DOWNERS=${owners_arg}" "-DSTORE=${store_arg}")

# brimvex_migrations(target): the schema scripts of src/db/migrations/ and of every feature's own
# migrations/ folder, embedded under their file names. A script is named NNNN_what.sql; a number
# taken twice, in any folders, stops the configure.
function(brimvex_migrations target)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/migrations/*.sql
    ${CMAKE_SOURCE_DIR}/src/features/*/migrations/*.sql)
  set(taken "")
  foreach(f ${files})
    get_filename_component(name ${f} NAME)
    if(NOT name MATCHES "^([0-9][0-9][0-9][0-9])_[a-z0-9_]+\\.sql$")
      message(FATAL_ERROR "migration ${f}: name it NNNN_what.sql (four digits, lower case)")
    endif()
    set(number ${CMAKE_MATCH_1})
    if(number IN_LIST taken)
      message(FATAL_ERROR "migration ${f}: number ${number} is already taken; use the next free number")
    endif()
    list(APPEND taken ${number})
  endforeach()
  brimvex_embed(${target} NAMESPACE brimvex::db::migrations FILES ${files})
endfunction()

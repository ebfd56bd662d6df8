# Runs the layer check on the fixture trees beside this file: the clean tree passes, each broken
# one fails with the file, line and rule it breaks. SOURCE is the source folder.
set(layers "base==|db=base=|http=base=|features/menu=db,base=menu.h|features/bills=features/menu,http,db,base=routes.h")
set(cases
  "clean="
  "private_angle=src/features/bills/bills.cpp:4: includes features/menu/own.h, which features/menu does not list as public"
  "sqlite_feature=src/features/bills/bills.cpp:2: includes <sqlite3.h>: SQLite is used only in src/db"
  "beast_outside_transport=src/http/router.cpp:3: includes <boost/asio/io_context.hpp>: Beast and Asio are used only in the transport files")
set(failed "")
foreach(c ${cases})
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${c}")
  set(fixture "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSRC=${SOURCE}/tests/cmake/fixtures/${fixture}/src "-DLAYERS=${layers}"
            -P ${SOURCE}/cmake/check_layers_run.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failed "${fixture}: expected to pass, got:\n${out}\n")
    endif()
  else()
    string(FIND "${flat}" "${expected}" at)
    if(rc EQUAL 0 OR at LESS 0)
      string(APPEND failed "${fixture}: expected a failure with \"${expected}\", got (exit ${rc}):\n${out}\n")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()

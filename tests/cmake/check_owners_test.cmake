# Runs the table-owner check over the little tree in owners/ with one owner map per case and
# compares what it says with what the case expects: "pass", or a line the failure must hold.
cmake_minimum_required(VERSION 3.20)
set(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/check_owners_run.cmake)
set(src ${CMAKE_CURRENT_LIST_DIR}/owners/src)
set(menu "features/menu=items=")
set(till "features/till=orders,order_lines=")
set(cases
  "every feature writes its own tables, a comment, an upsert and a raw string are no writes"
  "${menu}|${till}" "pass"
  "a write split over two literals into another feature's table"
  "${menu}|${till}|features/kitchen==" "features/kitchen/done.cpp writes order_lines, which features/till owns"
  "a write into a table nobody owns"
  "features/menu==|${till}" "features/menu/menu.cpp writes items, which no feature owns"
  "a table claimed by two features"
  "${menu}|${till}|features/kitchen=orders=" "table orders is owned twice: by features/till and by features/kitchen"
  "a report reading a table it does not declare"
  "${menu}|${till}|features/reports==orders" "features/reports/sales.cpp reads order_lines, which features/till owns"
  "a report reading only what it declares"
  "${menu}|${till}|features/reports==orders,order_lines" "pass")
set(failed "")
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR o "${i} + 1")
  math(EXPR e "${i} + 2")
  list(GET cases ${i} name)
  list(GET cases ${o} owners)
  list(GET cases ${e} expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} "-DOWNERS=${owners}" -DSTORE=schema_migrations -P ${check}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  string(REGEX REPLACE "[ \t\n]+" " " err "${err}")
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name}: failed with ${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failed "${name}: passed, expected \"${expect}\"\n")
  else()
    string(FIND "${err}" "${expect}" at)
    if(at LESS 0)
      string(APPEND failed "${name}: said ${err}\n")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "table-owner check: every case as expected")

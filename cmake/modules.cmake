# brimvex_module(name DEPS ...): the static library brimvex_<name> from src/<name>/*.cpp.
function(brimvex_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(brimvex_${name} STATIC ${sources})
  target_include_directories(brimvex_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(brimvex_${name} PRIVATE
    BRIMVEX_VERSION="${BRIMVEX_VERSION}" BRIMVEX_BUILD_DATE="${BRIMVEX_BUILD_DATE}")
  target_link_libraries(brimvex_${name} PUBLIC ${M_DEPS})
endfunction()

# brimvex_test(module [PROGRAM] DEPS ...): one test program per module from tests/<module>/*.cpp;
# PROGRAM builds the brimvex program first, for tests that start it.
function(brimvex_test module)
  cmake_parse_arguments(T "PROGRAM" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${module}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${module}_tests ${sources})
  target_include_directories(${module}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${module}_tests PRIVATE brimvex_${module} brimvex_testkit ${T_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${module}_tests PRIVATE
    BRIMVEX_BINARY="${CMAKE_BINARY_DIR}/brimvex" BRIMVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_PROGRAM)
    add_dependencies(${module}_tests brimvex)
  endif()
  gtest_discover_tests(${module}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# brimvex_module(name DIR folder DEPS ...): the static library brimvex_<name> from src/<folder>/*.cpp.
# Every library lists the libraries it uses; the layer check (cmake/check_layers.cmake) holds the
# includes of each folder, in either form, to that list.
function(brimvex_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;PUBLIC" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*.cpp)
  if(sources)
    add_library(brimvex_${name} STATIC ${sources})
    target_include_directories(brimvex_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(brimvex_${name} PRIVATE
      BRIMVEX_VERSION="${BRIMVEX_VERSION}" BRIMVEX_BUILD_DATE="${BRIMVEX_BUILD_DATE}")
    target_link_libraries(brimvex_${name} PUBLIC ${M_DEPS})
  else()
    # A folder of headers only.
    add_library(brimvex_${name} INTERFACE)
    target_include_directories(brimvex_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(brimvex_${name} INTERFACE ${M_DEPS})
  endif()
  set(uses "")
  foreach(d ${M_DEPS})
    if(d MATCHES "^brimvex_")
      get_target_property(dir ${d} BRIMVEX_DIR)
      if(dir)
        list(APPEND uses ${dir})
      endif()
    endif()
  endforeach()
  set_target_properties(brimvex_${name} PROPERTIES BRIMVEX_DIR ${M_DIR})
  string(REPLACE ";" "," uses "${uses}")
  string(REPLACE ";" "," public "${M_PUBLIC}")
  set_property(GLOBAL APPEND PROPERTY BRIMVEX_LAYERS "${M_DIR}=${uses}=${public}")
endfunction()

# brimvex_feature(name PUBLIC headers... OWNS tables... READS tables... DEPS ...): a feature folder
# src/features/<name>; PUBLIC lists the headers other folders may include (the rest are the feature's
# own); OWNS the tables only this feature writes (cmake/check_owners.cmake); READS, for the report
# features, the other features' tables they may read directly. Every feature is listed in
# BRIMVEX_FEATURES, which the composition links.
function(brimvex_feature name)
  cmake_parse_arguments(F "" "" "PUBLIC;DEPS;OWNS;READS" ${ARGN})
  brimvex_module(${name} DIR features/${name} PUBLIC ${F_PUBLIC} DEPS ${F_DEPS})
  string(REPLACE ";" "," owns "${F_OWNS}")
  string(REPLACE ";" "," reads "${F_READS}")
  set_property(GLOBAL APPEND PROPERTY BRIMVEX_OWNERS "features/${name}=${owns}=${reads}")
  set_property(GLOBAL APPEND PROPERTY BRIMVEX_FEATURES brimvex_${name})
endfunction()

# brimvex_test(name DIR folder [PROGRAM] DEPS ...): one test program from tests/<folder>/*.cpp,
# linked with the library of the same folder; PROGRAM builds the brimvex program first.
function(brimvex_test name)
  cmake_parse_arguments(T "PROGRAM" "DIR" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/tests/${T_DIR})
  target_link_libraries(${name}_tests PRIVATE brimvex_${name} brimvex_testkit ${T_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    BRIMVEX_BINARY="${CMAKE_BINARY_DIR}/brimvex" BRIMVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_PROGRAM)
    add_dependencies(${name}_tests brimvex)
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

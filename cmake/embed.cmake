# brimvex_embed(target NAMESPACE ns DIR dir GLOB pattern... [EXCLUDE name...]): a static library
# holding the files as byte arrays, listed by `files()` in the namespace; file names are relative
# to DIR. EXCLUDE names files (relative to DIR) that stay out, such as notes for developers.
# brimvex_embed(target NAMESPACE ns FILES path...) embeds the files given, named by their base name.
set(BRIMVEX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)
function(brimvex_embed target)
  cmake_parse_arguments(E "" "NAMESPACE;DIR" "GLOB;EXCLUDE;FILES" ${ARGN})
  set(patterns)
  foreach(g ${E_GLOB})
    list(APPEND patterns ${E_DIR}/${g})
  endforeach()
  set(files ${E_FILES})
  if(patterns)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  endif()
  foreach(x ${E_EXCLUDE})
    list(REMOVE_ITEM files ${E_DIR}/${x})
  endforeach()
  list(SORT files)
  set(out ${CMAKE_BINARY_DIR}/embed/${target}.cpp)
  set(list_file ${CMAKE_BINARY_DIR}/embed/${target}.list)
  string(REPLACE ";" "\n" lines "${files}")
  file(WRITE ${list_file}.new "${lines}\n")
  file(COPY_FILE ${list_file}.new ${list_file} ONLY_IF_DIFFERENT)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DLIST=${list_file} -DDIR=${E_DIR} -DNS=${E_NAMESPACE}
            -P ${BRIMVEX_EMBED_SCRIPT}
    DEPENDS ${files} ${list_file} ${BRIMVEX_EMBED_SCRIPT}
    COMMENT "embedding files for ${target}")
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()

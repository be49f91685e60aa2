# The programs' sources never include test support: run by CTest as
#   cmake -DSOURCE=<checkout> -P apart_from_programs.cmake
# Every folder of the checkout is the programs' but testing/, bench/, fuzz/ and cmake/; their
# *_test.cc files are tests. Build folders (with a CMakeCache.txt) and node_modules are skipped.
cmake_minimum_required(VERSION 3.22)
file(GLOB folders RELATIVE ${SOURCE} ${SOURCE}/*)
set(slips)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE}/${folder} OR folder MATCHES "^(testing|bench|fuzz|cmake|node_modules|\\..*)$"
     OR EXISTS ${SOURCE}/${folder}/CMakeCache.txt)
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/${folder}/*.cc ${SOURCE}/${folder}/*.h)
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]testing/")
    foreach(line IN LISTS includes)
      string(APPEND slips "\n  ${source}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(slips)
  message(FATAL_ERROR "test support is for tests, benches and fuzz targets only; included by:${slips}")
endif()

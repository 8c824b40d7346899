# SPDX-License-Identifier: MIT
# Configures, builds and runs the consumer of tests/subproject, which pulls
# this source tree in with add_subdirectory or FetchContent.
#   SOURCE_DIR, WORK_DIR, HOW, GENERATOR, C_COMPILER, CXX_COMPILER
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_or_fail.cmake)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject -B ${WORK_DIR} -G ${GENERATOR}
    -DRORAVUZE_SOURCE=${SOURCE_DIR} -DHOW=${HOW} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR} -j4)
set(ENV{RORAVUZE_INSTANCE} private)
set(ENV{RORAVUZE_COUNTRY} 81)
foreach(program consumer_shared consumer_static)
  run(${WORK_DIR}/${program})
  if(NOT output STREQUAL "RORAVUZE: ok\n")
    message(FATAL_ERROR "${program} says: ${output}")
  endif()
endforeach()

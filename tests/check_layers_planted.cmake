# SPDX-License-Identifier: MIT
# The layer check must see a planted upward include: copies SOURCE_DIR to
# WORK_DIR, adds an include of the top layer to a file of the bottom one, and
# expects check_layers.cmake to fail on it and name it.
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR})
file(APPEND ${WORK_DIR}/base/key_record.h "#include \"filter/handle_table.h\"\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the layer check passed a planted upward include")
endif()
if(NOT err MATCHES "base/key_record.h includes \"filter/handle_table.h\"")
  message(FATAL_ERROR "the layer check failed without naming the planted include:\n${err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

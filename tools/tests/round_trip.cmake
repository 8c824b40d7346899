# SPDX-License-Identifier: MIT
# Runs a script, runs its output as a script (as a file and from standard
# input), and checks that the output passes and comes out the same.
#   TOOL, SCRIPT, WORK (a scratch file)
execute_process(COMMAND ${TOOL} run ${SCRIPT} RESULT_VARIABLE rc OUTPUT_VARIABLE first
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${rc}):\n${first}\n${err}")
endif()
file(WRITE ${WORK} "${first}")
execute_process(COMMAND ${TOOL} run ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE second
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT second STREQUAL first)
  message(FATAL_ERROR "the output of ${SCRIPT} run again gives (${rc}):\n${second}\n${err}\n"
                      "instead of:\n${first}")
endif()
execute_process(COMMAND ${TOOL} run - INPUT_FILE ${WORK} RESULT_VARIABLE rc
  OUTPUT_VARIABLE third ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT third STREQUAL first)
  message(FATAL_ERROR "from standard input the output gives (${rc}):\n${third}\n${err}")
endif()

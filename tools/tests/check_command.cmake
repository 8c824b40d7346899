# SPDX-License-Identifier: MIT
# Runs one command and checks its exit code and output.
#   COMMAND        the command and its arguments, separated by '|'
#   INPUT          a file for standard input (optional)
#   RC             the exit code expected
#   STDOUT, STDERR regular expressions the output must match (optional)
#   STDOUT_EMPTY   set: nothing may be printed on standard output
#   NOT_STDERR     a regular expression standard error must not match
# In the expressions, the two characters \n stand for a line break.
string(REPLACE "|" ";" command "${COMMAND}")
foreach(var STDOUT STDERR NOT_STDERR)
  if(DEFINED ${var})
    string(REPLACE "\\n" "\n" ${var} "${${var}}")
  endif()
endforeach()
set(input_args "")
if(DEFINED INPUT)
  set(input_args INPUT_FILE "${INPUT}")
endif()
execute_process(COMMAND ${command} ${input_args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "command: ${COMMAND}\nexit code: ${rc}\nstdout:\n${out}\nstderr:\n${err}")
if(NOT rc STREQUAL RC)
  message(FATAL_ERROR "expected exit code ${RC}\n${report}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match '${STDOUT}'\n${report}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "stderr does not match '${STDERR}'\n${report}")
endif()
if(DEFINED NOT_STDERR AND err MATCHES "${NOT_STDERR}")
  message(FATAL_ERROR "stderr matches '${NOT_STDERR}'\n${report}")
endif()
if(STDOUT_EMPTY AND NOT out STREQUAL "")
  message(FATAL_ERROR "stdout is not empty\n${report}")
endif()

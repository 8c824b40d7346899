# SPDX-License-Identifier: MIT
# run(COMMAND...): runs a command and stops the script with its output when
# it fails; sets `output` and `errors` (its standard output and error) in the
# caller's scope. Included by the test scripts that drive other programs.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
  set(errors "${err}" PARENT_SCOPE)
endfunction()

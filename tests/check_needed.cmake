# SPDX-License-Identifier: MIT
# Checks that an ELF file needs the C library alone: its NEEDED entries are
# libc and the dynamic loader, which supplies the thread-local storage that
# the library's info segment lives in.
#   READELF, FILE, [ALSO]: a regular expression of further allowed entries
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
if(NOT entries)
  message(FATAL_ERROR "no NEEDED entries in ${FILE}:\n${dynamic}")
endif()
set(allowed "^(libc\\.so\\.[0-9]+|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)$")
set(names "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${entry}")
  list(APPEND names ${name})
  if(NOT name MATCHES "${allowed}" AND NOT (ALSO AND name MATCHES "${ALSO}"))
    message(FATAL_ERROR "${FILE} needs ${name}; it may need the C library alone")
  endif()
endforeach()
message(STATUS "${FILE} needs ${names}")

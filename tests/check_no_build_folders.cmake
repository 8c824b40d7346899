# SPDX-License-Identifier: MIT
# Checks that built files do not name the folders they were built in, so
# that the same sources built elsewhere give the same files.
#   FILES: the files, separated by '|'; FOLDERS: the folders, separated by '|'
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")
set(found "")
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "([][+.*()^$?{}\\\\])" "\\\\\\1" pattern "${folder}")
  foreach(file IN LISTS files)
    file(STRINGS ${file} hits REGEX "${pattern}" LIMIT_COUNT 3)
    foreach(hit IN LISTS hits)
      string(APPEND found "\n  ${file}: ${hit}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "built files name the build's folders:${found}")
endif()
list(LENGTH files count)
message(STATUS "none of ${count} files names ${FOLDERS}")

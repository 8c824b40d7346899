# SPDX-License-Identifier: MIT
# roravuze_emulated(VAR NAME FILE): in a cross build with an emulator, writes
# a script NAME in the current binary directory that runs FILE (a path,
# generator expressions allowed) through CMAKE_CROSSCOMPILING_EMULATOR, and
# sets VAR to the script; elsewhere VAR is FILE. A test program that starts
# another program is given VAR, so that it works on either build.
function(roravuze_emulated var name file)
  if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR))
    set(${var} ${file} PARENT_SCOPE)
    return()
  endif()
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator "'${word}' ")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}
    CONTENT "#!/bin/sh\nexec ${emulator}'${file}' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${var} ${CMAKE_CURRENT_BINARY_DIR}/${name} PARENT_SCOPE)
endfunction()

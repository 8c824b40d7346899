# SPDX-License-Identifier: MIT
# Checks the export table of RORAVUZE.DLL (the five calls by name and
# ordinal, nothing else, under the module name RORAVUZE), the module name
# and description in its version resource, and that it imports from system
# DLLs alone, none of the toolchain's runtime DLLs.
# Usage: cmake -DLIBRARY=RORAVUZE.DLL -DOBJDUMP=objdump -P check_dll_exports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
string(FIND "${dump}" "The Export Tables" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
string(SUBSTRING "${dump}" ${start} -1 exports)
string(REPLACE "\n" ";" lines "${exports}")

set(errors "")
set(base "")
set(section "")
set(addresses "")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
    set(module "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^Export Address Table --")
    set(section address_table)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section name_table)
  elseif(line STREQUAL "")
    if(section STREQUAL "name_table")
      break()
    endif()
    set(section "")
  elseif(section STREQUAL "address_table" AND line MATCHES "\\+base\\[ *([0-9]+)\\]")
    list(APPEND addresses ${CMAKE_MATCH_1})
  elseif(section STREQUAL "name_table" AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ([^ ]+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND names "${ordinal}=${CMAKE_MATCH_2}")
  endif()
endforeach()

string(TOUPPER "${module}" module_upper)
if(NOT module_upper STREQUAL "RORAVUZE.DLL")
  list(APPEND errors "module name is '${module}', expected RORAVUZE.DLL")
endif()
# Ordinals without a name would be exports too.
if(NOT addresses STREQUAL "1;2;3;4;5")
  list(APPEND errors "exported ordinals are '${addresses}', expected 1 to 5")
endif()
list(SORT names)
set(expected 1=DBKBDINIT 2=DBKBDOPEN 3=DBKBDTRANSLATE 4=DBKBDCLOSE 5=DBKBDNOTIFY)
if(NOT names STREQUAL expected)
  list(APPEND errors "exports are '${names}', expected '${expected}'")
endif()

# The DLLs it imports from: Windows's own, and not the C or C++ runtime of
# the toolchain (libgcc_s_seh-1.dll, libstdc++-6.dll, libwinpthread-1.dll).
string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${dump}")
list(TRANSFORM imported REPLACE "^DLL Name: " "")
foreach(dll IN LISTS imported)
  if(dll MATCHES "^(lib|cyg|mingw)")
    list(APPEND errors "imports from the toolchain's ${dll}")
  endif()
endforeach()
if(NOT imported)
  list(APPEND errors "no import table found")
endif()

# The version resource holds each string as UTF-16LE: the key, its
# terminator, padding to four bytes, the value and its terminator.
function(utf16_hex out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
file(READ ${LIBRARY} image HEX)
foreach(pair
    "FileDescription=WRYN Keyboard Filter for Controller Version 1.1 (03/31/96)"
    "InternalName=RORAVUZE"
    "OriginalFilename=RORAVUZE.DLL")
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} key)
  math(EXPR split "${split} + 1")
  string(SUBSTRING "${pair}" ${split} -1 value)
  utf16_hex(key_hex "${key}")
  utf16_hex(value_hex "${value}")
  if(NOT image MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    list(APPEND errors "version resource lacks ${key} \"${value}\"")
  endif()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "${LIBRARY}:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: ${names}, module ${module}, version resource complete, "
               "imports from ${imported}")

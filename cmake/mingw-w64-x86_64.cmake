# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with the mingw-w64 toolchain; the programs
# it builds run under Wine when Wine is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RORAVUZE_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model
# of this toolchain lacks; -static links its threading library in.
find_program(CMAKE_C_COMPILER NAMES ${RORAVUZE_MINGW_TRIPLE}-gcc-posix ${RORAVUZE_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${RORAVUZE_MINGW_TRIPLE}-g++-posix ${RORAVUZE_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${RORAVUZE_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${RORAVUZE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the Windows programs through Wine.
find_program(RORAVUZE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RORAVUZE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RORAVUZE_WINE})
endif()

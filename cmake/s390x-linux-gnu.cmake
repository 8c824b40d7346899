# SPDX-License-Identifier: MIT
# Cross build for 64-bit IBM Z (s390x), a big-endian host, with Debian's
# s390x-linux-gnu toolchain; the programs it builds run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(RORAVUZE_CROSS_TRIPLE s390x-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${RORAVUZE_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${RORAVUZE_CROSS_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${RORAVUZE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the s390x programs through qemu-user, which
# finds the dynamic loader and the C library below the toolchain's root.
find_program(RORAVUZE_QEMU NAMES qemu-s390x-static qemu-s390x NO_CMAKE_FIND_ROOT_PATH)
if(RORAVUZE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RORAVUZE_QEMU} -L /usr/${RORAVUZE_CROSS_TRIPLE})
endif()

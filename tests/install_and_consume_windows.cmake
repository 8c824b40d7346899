# SPDX-License-Identifier: MIT
# The Windows build installed into a scratch prefix: a mingw C program linked
# through the installed roravuze.pc, one through the CMake package (the DLL
# and the static library), and one against RORAVUZE.lib, the import library
# of Microsoft's format; each runs under Wine beside the installed DLL and
# imports nothing from the toolchain's runtime DLLs.
#   BUILD_DIR, WORK_DIR, CONSUMER_DIR, GENERATOR, TOOLCHAIN_FILE, C_COMPILER,
#   PKG_CONFIG, OBJDUMP, LIBDIR, EMULATOR
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
set(bin ${prefix}/bin)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_or_fail.cmake)

# The program says ok under Wine, and takes its calls from RORAVUZE.DLL
# (unless static) and nothing from a toolchain DLL.
function(check_consumer program linkage)
  run(${EMULATOR} ${program})
  string(REPLACE "\r" "" output "${output}")
  if(NOT output STREQUAL "RORAVUZE: ok\n")
    message(FATAL_ERROR "${program} says: ${output}")
  endif()
  run(${OBJDUMP} -p ${program})
  string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${output}")
  list(TRANSFORM imported REPLACE "^DLL Name: " "")
  list(TRANSFORM imported TOUPPER)
  foreach(dll IN LISTS imported)
    if(dll MATCHES "^(LIB|CYG|MINGW)")
      message(FATAL_ERROR "${program} imports from the toolchain's ${dll}")
    endif()
  endforeach()
  if(linkage STREQUAL "static" AND "RORAVUZE.DLL" IN_LIST imported)
    message(FATAL_ERROR "${program}, linked statically, imports from RORAVUZE.DLL")
  elseif(NOT linkage STREQUAL "static" AND NOT "RORAVUZE.DLL" IN_LIST imported)
    message(FATAL_ERROR "${program} does not import from RORAVUZE.DLL: ${imported}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/roravuze.h bin/RORAVUZE.DLL ${LIBDIR}/libRORAVUZE.dll.a
             ${LIBDIR}/RORAVUZE.lib ${LIBDIR}/roravuze.def ${LIBDIR}/libroravuze.a
             ${LIBDIR}/cmake/roravuze/roravuzeConfig.cmake ${LIBDIR}/pkgconfig/roravuze.pc
             share/man/man3/roravuze.3 share/man/man7/roravuze.7 share/doc/roravuze/LICENSE
             share/doc/roravuze/NEWS.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
set(ENV{RORAVUZE_INSTANCE} private)
set(ENV{RORAVUZE_COUNTRY} 81)

# pkg-config: the flags of the installed roravuze.pc pick the import library.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
run(${PKG_CONFIG} --cflags --libs roravuze)
separate_arguments(flags UNIX_COMMAND "${output}")
run(${C_COMPILER} -Wall -Wextra -Werror ${CONSUMER_DIR}/consumer.c ${flags}
    -o ${bin}/consumer_pkg_config.exe)
check_consumer(${bin}/consumer_pkg_config.exe shared)

# find_package(roravuze) in a project of C alone, its programs beside the DLL.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Droravuze_DIR=${prefix}/${LIBDIR}/cmake/roravuze
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${bin})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
check_consumer(${bin}/consumer_shared.exe shared)
check_consumer(${bin}/consumer_static.exe static)

# RORAVUZE.lib, as Microsoft's linker would take it.
run(${C_COMPILER} -Wall -Wextra -Werror -I${prefix}/include ${CONSUMER_DIR}/consumer.c
    ${prefix}/${LIBDIR}/RORAVUZE.lib -o ${bin}/consumer_msvc_import.exe)
check_consumer(${bin}/consumer_msvc_import.exe shared)

# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and builds and runs a C consumer
# against it, through the CMake package and through pkg-config.
#   BUILD_DIR, WORK_DIR, CONSUMER_DIR, GENERATOR, C_COMPILER, CXX_COMPILER,
#   PKG_CONFIG, LIBDIR (relative to the prefix), SANITIZE_FLAGS
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/roravuze.h ${LIBDIR}/libroravuze.so.1 ${LIBDIR}/libroravuze.a bin/roravuze
             ${LIBDIR}/cmake/roravuze/roravuzeConfig.cmake ${LIBDIR}/pkgconfig/roravuze.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

set(ENV{RORAVUZE_INSTANCE} private)
set(ENV{RORAVUZE_COUNTRY} 81)
unset(ENV{LD_LIBRARY_PATH})

# The installed tool finds the installed library.
run(${prefix}/bin/roravuze --version)
if(NOT output MATCHES "RORAVUZE - WRYN")
  message(FATAL_ERROR "the installed tool says: ${output}")
endif()

# find_package(roravuze): the shared and the static library.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
foreach(program consumer_shared consumer_static)
  run(${WORK_DIR}/cmake/${program})
  if(NOT output STREQUAL "RORAVUZE: ok\n")
    message(FATAL_ERROR "${program} says: ${output}")
  endif()
endforeach()

# pkg-config: the flags of roravuze.pc.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs roravuze)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(sanitize UNIX_COMMAND "${SANITIZE_FLAGS}")
run(${C_COMPILER} ${sanitize} -Wall -Wextra -Werror ${CONSUMER_DIR}/consumer.c ${flags}
    -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/consumer_pkg_config)
run(${WORK_DIR}/consumer_pkg_config)
if(NOT output STREQUAL "RORAVUZE: ok\n")
  message(FATAL_ERROR "the pkg-config consumer says: ${output}")
endif()

# SPDX-License-Identifier: MIT
# Cross toolchain for WebAssembly: Debian's clang and lld with wasi-libc and
# libc++ for wasm32 (packages clang, lld, wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(RORAVUZE_WASM_CLANG NAMES clang-14 clang REQUIRED)
find_program(RORAVUZE_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${RORAVUZE_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${RORAVUZE_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)

# A module has no main: it is a library the page calls (a WASI "reactor").
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The big-endian build: the library, the tool and the whole test suite
# cross-built for s390x and run under qemu-user. The record's words are
# little-endian on every host; here the host's are not.
# Needs g++-s390x-linux-gnu, qemu-user-static, googletest, nlohmann-json3-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-s390x}
triple=s390x-linux-gnu
gtest_sources=/usr/src/googletest

for tool in "$triple-g++" qemu-s390x-static; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found: apt-get install g++-s390x-linux-gnu qemu-user-static" >&2
    exit 1
  fi
done
if [ ! -f "$gtest_sources/CMakeLists.txt" ]; then
  echo "no GoogleTest sources in $gtest_sources: apt-get install googletest" >&2
  exit 1
fi

echo "-- cross build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake \
  -DRORAVUZE_GTEST_SOURCE_DIR="$gtest_sources" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# qemu-user does not take part in robust futexes (set_robust_list is not
# emulated), so the mutex that orders a process's threads is never handed
# on from a thread that ends holding it: the tests that end a holder thread
# in the middle of a change (and then mend what it left) fail there. They run in every native build.
killed_holder='SharedInstanceLockTest\.(A(Claim|Change)CutShort|TheMendLeavesOneEntry|AnEntryLeftMidChange)'

echo "-- tests under qemu-user"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 -E "$killed_holder" </dev/null

#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: once in the normal
# build and once under the address, leak and undefined-behaviour sanitizers.
# Run it as yourself: it calls sudo for the packages alone.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" ./scripts/test.sh build-packages.txt test-packages.txt
jobs=$(nproc)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYVANE_BUILD_TESTS=ON
cmake --build "$top/build" -j"$jobs"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs" ${CTEST_ARGS:-}
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTALLYVANE_SANITIZE=ON \
    -DTALLYVANE_BUILD_TESTS=ON
cmake --build "$top/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
    ctest --test-dir "$top/build-asan" --output-on-failure -j"$jobs" \
    -LE no-sanitize ${CTEST_ARGS:-}
# The fuzzers: a clang build of their own, each run for half a minute.
"$top/tests/fuzz/run-fuzzers.sh" "$top/build-fuzz" "${TALLYVANE_FUZZ_SECONDS:-30}"

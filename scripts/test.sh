#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: once in the normal
# build and once under the address, leak and undefined-behaviour sanitizers.
# Run it as yourself: it calls sudo for the packages alone.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" ./scripts/test.sh build-packages.txt test-packages.txt
jobs=$(nproc)
# The builds are the presets of CMakePresets.json, which are read from here.
cd "$top"
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs" ${CTEST_ARGS:-}
cmake --preset sanitize
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs" ${CTEST_ARGS:-}
# The fuzzers: a clang build of their own, each run for half a minute.
"$top/tests/fuzz/run-fuzzers.sh" "$top/build-fuzz" "${TALLYVANE_FUZZ_SECONDS:-30}"

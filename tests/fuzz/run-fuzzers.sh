#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang in their own build folder and runs each for a
# bounded time. Usage: run-fuzzers.sh [build folder] [seconds per fuzzer]
# A longer run is the same command with more seconds, for instance 3600.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-30}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLYVANE_BUILD_FUZZERS=ON -DTALLYVANE_BUILD_UI=OFF -DTALLYVANE_FUZZ_SECONDS="$seconds" \
    >/dev/null
cmake --build "$build" -j"$(nproc)" --target LogReaderFuzzer ComposerFuzzer
ctest --test-dir "$build" -L fuzz -j2 --output-on-failure

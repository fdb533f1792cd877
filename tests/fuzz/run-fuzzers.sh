#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang in their own build folder and runs each for a
# bounded time. Usage: run-fuzzers.sh [build folder] [seconds per fuzzer]
# A longer run is the same command with more seconds, for instance 3600.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-30}
# The "fuzz" preset (cmake --workflow --preset fuzz), in a folder of the caller's choice.
cmake -S "$top" --preset fuzz -B "$build" -DTALLYVANE_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j"$(nproc)" --target LogReaderFuzzer ComposerFuzzer
ctest --test-dir "$build" -L fuzz -j2 --output-on-failure

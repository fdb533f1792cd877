#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole-process cost of a silent run against the baseline program, on a log of
# ten entries and one of a million. Usage: bench/logstore/silent-run.sh [build]
# (the build must have -DTALLYVANE_BUILD_BENCH=ON). Needs hyperfine.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$build/tallyvane
baseline=$build/bench/logstore/silent_run_baseline
export XDG_DATA_HOME=$work/data LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_DATA_HOME/tallyvane"
log=$XDG_DATA_HOME/tallyvane/TVLogFile.Txt
for entries in 10 1000000; do
    "$top/bench/make-log.py" "$work/seed" "$entries"
    echo "== $entries entries ($(stat -c %s "$work/seed") bytes)"
    hyperfine -N --warmup 3 --runs "${RUNS:-30}" \
        --prepare "cp $work/seed $log" \
        -n baseline "$baseline $log" \
        -n tallyvane "$program"
done

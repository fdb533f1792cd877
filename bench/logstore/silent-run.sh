#!/bin/sh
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
    python3 - "$work/seed" "$entries" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n")
    f.write(b"12/22/26\t01:30:06\r\n" * int(sys.argv[2]))
PY
    echo "== $entries entries ($(stat -c %s "$work/seed") bytes)"
    hyperfine -N --warmup 3 --runs "${RUNS:-30}" \
        --prepare "cp $work/seed $log" \
        -n baseline "$baseline $log" \
        -n tallyvane "$program"
done

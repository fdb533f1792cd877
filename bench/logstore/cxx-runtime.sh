#!/bin/sh
# SPDX-License-Identifier: MIT
# The silent run on a log of ten entries with the C++ runtime linked into the
# program and with the shared one, side by side in one hyperfine run; the
# cheaper is the default of TALLYVANE_STATIC_CXX_RUNTIME.
# Usage: bench/logstore/cxx-runtime.sh [work folder]. Needs hyperfine.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
for runtime in ON OFF; do
    cmake -S "$top" -B "$work/build-$runtime" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTALLYVANE_STATIC_CXX_RUNTIME=$runtime -DTALLYVANE_BUILD_UI=OFF \
        -DTALLYVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/build-$runtime" --target tallyvane -j"$(nproc)" >/dev/null
done
export XDG_DATA_HOME=$work/data LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_DATA_HOME/tallyvane"
"$top/bench/make-log.py" "$work/seed" 10
hyperfine -N --warmup 20 --runs "${RUNS:-1000}" \
    --prepare "cp $work/seed $XDG_DATA_HOME/tallyvane/TVLogFile.Txt" \
    -n static "$work/build-ON/tallyvane" \
    -n shared "$work/build-OFF/tallyvane"

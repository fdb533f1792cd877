#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what building and running need, builds, and runs the program with the given
# arguments. Run it as yourself: it calls sudo for the packages alone.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" ./scripts/run.sh build-packages.txt
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
exec "$top/build/tallyvane" "$@"

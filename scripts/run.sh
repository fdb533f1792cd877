#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the program with the given arguments.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
exec "$top/build/tallyvane" "$@"

#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds the Debian package tallyvane_<version>_<arch>.deb
# in a release build for /usr. Needs root or sudo for the first step only.
#   packaging/build-deb.sh [build folder, default build-deb]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build-deb}")
"$top/scripts/setup-debian.sh"
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTALLYVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null
cd "$out" && cpack -G DEB >/dev/null
ls "$out"/tallyvane_*.deb

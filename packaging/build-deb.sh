#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds the Debian package tallyvane_<version>_<arch>.deb
# in a release build for /usr. Needs root or sudo for the first step only.
#   packaging/build-deb.sh [--check] [build folder, default build-deb]
# --check builds the package a second time, in a folder of another path, and
# fails unless the two .deb files are byte-identical.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
check=""
if [ "${1:-}" = "--check" ]; then
    check=yes
    shift
fi
out=$(realpath -m "${1:-$top/build-deb}")
"$top/scripts/setup-debian.sh" ./packaging/build-deb.sh build-packages.txt package-packages.txt

# Every date in the package is the date of the commit it is built from (of
# the latest release in the changelog outside a git checkout), so a rebuild
# of one commit gives the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l "$top/packaging/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH

# The flags Debian builds its packages with, all hardening on: stack
# protector, fortified functions, full RELRO with immediate binding, PIE.
# CMake knows no CPPFLAGS, so they go in front of the compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Compiled afresh: a compiler cache may hand back objects that name the folder
# they were first built in.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
flag() { dpkg-buildflags --get "$1"; }

build() { # build folder
    # Source and build paths are mapped to "." so no binary names the folders;
    # the build folder's map comes last, so it wins where it lies inside the source.
    maps="-ffile-prefix-map=$top=. -ffile-prefix-map=$1=."
    cmake -S "$top" -B "$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DTALLYVANE_BUILD_TESTS=OFF \
        -DCMAKE_C_FLAGS="$(flag CPPFLAGS) $(flag CFLAGS) $maps" \
        -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS) $maps" \
        -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" \
        -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)" \
        -DCMAKE_MODULE_LINKER_FLAGS="$(flag LDFLAGS)" >/dev/null
    cmake --build "$1" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
    rm -f "$1"/tallyvane_*.deb
    (cd "$1" && cpack -G DEB >/dev/null)
}

build "$out"
deb=$(ls "$out"/tallyvane_*.deb)
if [ -n "$check" ]; then
    again=$(mktemp -d "${TMPDIR:-/tmp}/tallyvane-deb-again.XXXXXX")
    trap 'rm -rf "$again"' EXIT
    build "$again/build"
    if ! cmp "$deb" "$again"/build/tallyvane_*.deb; then
        echo "build-deb.sh: a second build of the same sources gives another package:" >&2
        for file in "$deb" "$again"/build/tallyvane_*.deb; do
            mkdir -p "$file.x" && dpkg-deb -R "$file" "$file.x"
        done
        diff -r "$deb.x" "$again"/build/tallyvane_*.deb.x >&2 || true
        rm -rf "$deb.x"
        exit 1
    fi
fi
echo "$deb"

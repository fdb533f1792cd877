#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes a picture of the window under Xvfb into docs/window.png: the program
# is built (in $BUILD_DIR, build/ by default), given a log of a few runs in a
# folder of its own, started with /Q, and its window is grabbed by name.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/setup-debian.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tallyvane tallyvane_ui >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/tallyvane"
# Entry format: message 1, a space, the long day, a space, the date, a tab, the time.
printf '0\r\n1SLSDtT\207Logged in\207Part2\207Part3\r\n' >"$data/tallyvane/TVLogFile.Txt"
for run in 1 2 3 4 5 6; do
    XDG_DATA_HOME="$data" LC_ALL=C "$build/tallyvane"
done

mkdir -p "$top/docs"
XDG_DATA_HOME="$data" LC_ALL=C xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" /Q &
    program=$!
    tries=0
    until xwininfo -name "Tallyvane v1.1" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { kill "$program"; echo "The window did not appear" >&2; exit 1; }
        sleep 0.1
    done
    sleep 1
    xwd -silent -name "Tallyvane v1.1" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
    kill "$program"
' screenshot "$build/tallyvane" "$top/docs/window.png"
echo "$top/docs/window.png"

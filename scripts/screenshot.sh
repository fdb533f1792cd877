#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the pictures of the window under Xvfb at 96 dpi: docs/window.png as
# it opens, docs/window-settings.png with the settings uncovered (the
# splitter dragged to the far left with the real pointer). The program is
# built (in $BUILD_DIR, build/ by default), given a log of a few runs in a
# folder of its own, started with /Q, and its window is grabbed by name.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/setup-debian.sh" ./scripts/screenshot.sh build-packages.txt test-packages.txt
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tallyvane tallyvane_ui >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/tallyvane" "$data/runtime"
chmod 700 "$data/runtime"
# Entry format: message 1, a space, the long day, a space, the date, a tab, the time.
printf '0\r\n1SLSDtT\207Logged in\207Part2\207Part3\r\n' >"$data/tallyvane/TVLogFile.Txt"
for run in 1 2 3 4 5 6; do
    XDG_DATA_HOME="$data" LC_ALL=C "$build/tallyvane"
done

mkdir -p "$top/docs"
# -noreset keeps the X resources between the clients.
XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$data/runtime" LC_ALL=C QT_QPA_PLATFORMTHEME= \
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh -c '
    set -eu
    echo "Xft.dpi: 96" | xrdb -nocpp -merge
    "$1" /Q &
    program=$!
    window=$(xdotool search --sync --name "^Tallyvane v1.1\$" | head -n 1)
    sleep 1
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$2/window.png"
    # The splitter lies just right of the log view, 449 design pixels into
    # the panel at 8, 56; at 96 dpi the design shrinks to 12/16.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --sync $((X + (8 + 451) * 12 / 16)) $((Y + 150)) mousedown 1 \
        mousemove --sync "$X" $((Y + 150)) mouseup 1
    sleep 1
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$2/window-settings.png"
    kill "$program"
' screenshot "$build/tallyvane" "$top/docs"
echo "$top/docs/window.png $top/docs/window-settings.png"

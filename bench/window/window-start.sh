#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole-process time from starting "tallyvane /Q" on a log of a million
# entries until its window is mapped, under Xvfb. The window is then ended
# without a write. Usage: bench/window/window-start.sh [build] [runs]
# Needs xvfb-run and xwininfo (x11-utils).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-bench}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/tallyvane"
"$top/bench/make-log.py" "$work/data/tallyvane/TVLogFile.Txt" 1000000
cat >"$work/once.sh" <<SH
#!/bin/sh
export XDG_DATA_HOME="$work/data" LC_ALL=C
start=\$(date +%s%N)
"$build/tallyvane" /Q 2>/dev/null &
pid=\$!
until xwininfo -name "Tallyvane v1.1" >/dev/null 2>&1; do sleep 0.005; done
end=\$(date +%s%N)
kill \$pid
echo "window shown after \$(( (end - start) / 1000000 )) ms"
SH
chmod +x "$work/once.sh"
i=0
while [ "$i" -lt "$runs" ]; do
    xvfb-run -a "$work/once.sh"
    i=$((i + 1))
done

#!/bin/sh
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
python3 - "$work/data/tallyvane/TVLogFile.Txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n")
    f.write(b"12/22/26\t01:30:06\r\n" * 1000000)
PY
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

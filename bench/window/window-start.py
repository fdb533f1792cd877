#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process time of a window run, from the start of "tallyvane /Q" until
the X server maps its window, side by side with a bare Qt window with an
empty list view, on logs of 10 and 1 000 000 entries, on a private Xvfb with
no window manager. The programs take turns run by run; each run is killed once
its window is mapped, so no log is written. Prints the median times, the ratio
to the bare window, and the peak memory at the map, with the window's memory
above that of an empty log set against the log file's size.

Usage: bench/window/window-start.py [build] [--rounds N]
(the build must have -DTALLYVANE_BUILD_BENCH=ON). Needs Xvfb."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]


def start_xvfb():
    read, write = os.pipe()
    # -noreset: the server would reset each time the last client goes, and
    # refuse the next run's connection meanwhile.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "1280x1024x24"], pass_fds=(write,),
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as displays:
        number = displays.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return server, ":" + number


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=str(TOP / "build-bench"))
    parser.add_argument("--rounds", type=int, default=30)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    work = Path(tempfile.mkdtemp(prefix="tallyvane-window-"))
    server, display = start_xvfb()
    try:
        runtime = work / "runtime"
        runtime.mkdir(mode=0o700)
        logs = {}
        for entries in (0, 10, 1_000_000):
            data = work / f"data-{entries}"
            (data / "tallyvane").mkdir(parents=True)
            subprocess.run([str(TOP / "bench/make-log.py"),
                            str(data / "tallyvane/TVLogFile.Txt"), str(entries)], check=True)
            logs[entries] = data
        base = {"DISPLAY": display, "LC_ALL": "C", "HOME": str(work),
                "XDG_RUNTIME_DIR": str(runtime), "PATH": "/usr/bin:/bin"}
        runs = {
            "tallyvane, 10 entries": ([str(build / "tallyvane"), "/Q"], logs[10]),
            "bare Qt window": ([str(build / "bench/window/bare_window")], None),
            "tallyvane, 1000000 entries": ([str(build / "tallyvane"), "/Q"], logs[1_000_000]),
            "tallyvane, no entries": ([str(build / "tallyvane"), "/Q"], logs[0]),
        }
        names = list(runs)
        times = {name: [] for name in names}
        peaks = {name: [] for name in names}
        timer = str(build / "bench/window/map_time")
        for round_number in range(args.rounds + 2):
            shift = round_number % len(names)
            for name in names[shift:] + names[:shift]:
                argv, data = runs[name]
                env = dict(base, XDG_DATA_HOME=str(data or work))
                done = subprocess.run([timer] + argv, env=env, stdout=subprocess.PIPE,
                                      text=True)
                if done.returncode != 0:
                    sys.exit(f"{name}: no window mapped")
                if round_number >= 2:  # two rounds to warm the caches
                    us, kib = done.stdout.split()
                    times[name].append(int(us) / 1e3)
                    peaks[name].append(int(kib) * 1024)
        bare = statistics.median(times["bare Qt window"])
        print(f"== start to map, {args.rounds} rounds")
        print(f"{'':28}{'median':>10}{'ratio':>8}{'peak RSS':>12}")
        for name in names:
            median = statistics.median(times[name])
            print(f"{name:28}{median:7.2f} ms{median / bare:8.3f}"
                  f"{statistics.median(peaks[name]) / 2**20:8.1f} MiB")
        size = (logs[1_000_000] / "tallyvane/TVLogFile.Txt").stat().st_size
        above = (statistics.median(peaks["tallyvane, 1000000 entries"]) -
                 statistics.median(peaks["tallyvane, no entries"]))
        print(f"memory above an empty log at 1000000 entries: {above / 1e6:.1f} MB, "
              f"{above / size:.2f} times the file ({size / 1e6:.1f} MB)")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

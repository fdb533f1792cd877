#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process cost of a silent run, side by side with the plain rewrite and
the copy_file_range floor (both C programs in this folder), at 10, 10 000 and
1 000 000 entries. The programs take turns run by run, in an order that
rotates every round, so that drift in the machine hits all of them alike.
Prints the median time, the ratio to the plain rewrite and the median and
largest peak resident memory of each.

Usage: bench/logstore/silent-run.py [build] [--rounds N] [--sizes 10,10000]
    [--locale de_DE.UTF-8 [--locale-path DIR]]
(the build must have -DTALLYVANE_BUILD_BENCH=ON). The locale is "C" unless
given; --locale-path is a folder of compiled locales (LOCPATH), such as the
one tests/logstore/make-locales.sh builds."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
DEFAULT_ROUNDS = {10: 400, 10_000: 300, 1_000_000: 40}


def run_once(launcher, argv, env):
    """Wall time in seconds and peak resident memory in bytes of one process,
    as the launcher measured them."""
    done = subprocess.run([launcher] + argv, env=env, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {done.returncode}")
    ns, kib = done.stdout.split()
    return int(ns) / 1e9, int(kib) * 1024


def restore(seed, log):
    """The seed back at the log's path, on disk, so that no program's fsync
    has to flush the copy."""
    for leftover in log.parent.iterdir():
        leftover.unlink()
    shutil.copyfile(seed, log)
    fd = os.open(log, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=str(TOP / "build-bench"))
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--sizes", default="10,10000,1000000")
    parser.add_argument("--locale", default="C")
    parser.add_argument("--locale-path")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    work = Path(tempfile.mkdtemp(prefix="tallyvane-silent-"))
    try:
        data = work / "data"
        log = data / "tallyvane" / "TVLogFile.Txt"
        log.parent.mkdir(parents=True)
        env = {"XDG_DATA_HOME": str(data), "HOME": str(work), "LC_ALL": args.locale,
               "PATH": "/usr/bin:/bin"}
        if args.locale_path:
            env["LOCPATH"] = str(Path(args.locale_path).resolve())
        programs = {
            "tallyvane": [str(build / "tallyvane")],
            "plain rewrite": [str(build / "bench/logstore/plain_rewrite"), str(log)],
            "copy floor": [str(build / "bench/logstore/copy_floor"), str(log)],
        }
        launcher = str(build / "bench/measured_run")
        names = list(programs)
        for entries in (int(size) for size in args.sizes.split(",")):
            seed = work / "seed"
            subprocess.run([str(TOP / "bench/make-log.py"), str(seed), str(entries)], check=True)
            rounds = args.rounds or DEFAULT_ROUNDS.get(entries, 50)
            times = {name: [] for name in names}
            peaks = {name: [] for name in names}
            for warmup in range(3):
                for name in names:
                    restore(seed, log)
                    run_once(launcher, programs[name], env)
            for round_number in range(rounds):
                shift = round_number % len(names)
                for name in names[shift:] + names[:shift]:
                    restore(seed, log)
                    elapsed, peak = run_once(launcher, programs[name], env)
                    times[name].append(elapsed)
                    peaks[name].append(peak)
            plain = statistics.median(times["plain rewrite"])
            print(f"== {entries} entries ({seed.stat().st_size} bytes), {rounds} rounds")
            print(f"{'':15}{'median':>11}{'ratio':>8}{'peak RSS median':>17}{'max':>10}")
            for name in names:
                median = statistics.median(times[name])
                print(f"{name:15}{median * 1e3:8.3f} ms{median / plain:8.3f}"
                      f"{statistics.median(peaks[name]) / 2**20:13.2f} MiB"
                      f"{max(peaks[name]) / 2**20:6.2f} MiB")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

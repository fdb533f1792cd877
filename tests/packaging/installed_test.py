#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary DESTDIR and runs the installed program.

  installed_test.py silent|window CMAKE BUILD_DIR BINDIR MODULE_DIR VERSION

silent: the installed tree passes appstreamcli validate-tree, and two silent
runs write the log. window: "/Q" on Xvfb shows the window with the window module from the
DESTDIR, and the window's close writes the log (Qt's offscreen platform shows
no one anything, so the program does not count it as a display).
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import xdisplay  # noqa: E402  (the X server and window client the reliability tests use)

PREFIX = "/usr"
VERSION = ""  # the program's, from the command line


def install(cmake, build_dir, destdir):
    env = dict(os.environ, DESTDIR=destdir)
    subprocess.run([cmake, "--install", build_dir, "--prefix", PREFIX], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def program_env(root, **extra):
    """A run of a user whose data folder is inside the test's folder. Nothing
    of the caller's display leaks in."""
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(root, "home"),
           "XDG_DATA_HOME": os.path.join(root, "data"), "LC_ALL": "C"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return env


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_silent(program, destdir, root):
    result = subprocess.run(["appstreamcli", "validate-tree", "--no-net", destdir],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("appstreamcli validate-tree on the installed tree:\n" + result.stdout +
             result.stderr)

    env = program_env(root)
    for run in range(2):
        result = subprocess.run([program], env=env, capture_output=True, timeout=60)
        if result.returncode != 0 or result.stderr:
            fail(f"silent run {run + 1}: status {result.returncode}, stderr {result.stderr!r}")

    log = os.path.join(root, "data", "tallyvane", "TVLogFile.Txt")
    with open(log, "rb") as f:
        lines = f.read().split(b"\r\n")
    # Count, settings, one entry per run, and the CR LF after the last line.
    entry = re.compile(rb"\d\d/\d\d/\d\d\t\d\d:\d\d:\d\d")
    if (len(lines) != 5 or lines[0] != b"2" or
            lines[1] != b"DtT\x87Part1\x87Part2\x87Part3" or
            not all(entry.fullmatch(line) for line in lines[2:4]) or lines[4] != b""):
        fail(f"log after two silent runs: {lines!r}")


def mapped_files(pid):
    try:
        with open(f"/proc/{pid}/maps") as f:
            return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
    except FileNotFoundError:
        return set()


def check_window(program, module, root):
    """The installed program shows its window from the installed module, and
    its close writes the log."""
    with xdisplay.XDisplay() as x:
        env = program_env(root, **{k: v for k, v in x.env({}).items()})
        process = subprocess.Popen([program, "/Q"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            shown = x.wait_for(process, {"Tallyvane v" + VERSION})
            if shown is None:
                out, err = process.communicate()
                fail(f'"/Q" ended with status {process.returncode} instead of showing the '
                     f"window; stderr {err!r}")
            maps = mapped_files(process.pid)
            if module not in maps:
                fail(f"{module} is not mapped; maps hold: "
                     f"{sorted(m for m in maps if 'tallyvane' in m)}")
            x.close(shown[1])
            out, err = process.communicate(timeout=60)
            if process.returncode != 0 or err:
                fail(f'"/Q" closed: status {process.returncode}, stderr {err!r}')
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
    log = os.path.join(root, "data", "tallyvane", "TVLogFile.Txt")
    with open(log, "rb") as f:
        count = f.read().split(b"\r\n", 1)[0]
    if count != b"1":
        fail(f"count line after the window's close: {count!r}")


def main():
    global VERSION
    mode, cmake, build_dir, bindir, module_dir, VERSION = sys.argv[1:7]
    with tempfile.TemporaryDirectory(prefix="tallyvane-installed-") as root:
        destdir = os.path.join(root, "dest")
        install(cmake, build_dir, destdir)
        program = os.path.join(destdir + PREFIX, bindir, "tallyvane")
        module = os.path.join(destdir + PREFIX, module_dir, "libtallyvane-ui.so")
        # The window module loads the printing module from its own folder.
        printing = os.path.join(destdir + PREFIX, module_dir, "libtallyvane-print.so")
        if not os.access(program, os.X_OK) or not os.path.isfile(module):
            fail(f"not installed: {program} and {module}")
        if not os.path.isfile(printing):
            fail(f"not installed beside the window module: {printing}")
        if mode == "silent":
            check_silent(program, destdir, root)
        else:
            check_window(program, os.path.realpath(module), root)
    print("ok")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary DESTDIR that already holds some of the
folders, and undoes it with uninstall.cmake.

  uninstall_test.py CMAKE BUILD_DIR

Each case compares the whole tree with what it held before the install: the
files and every folder the install created in DESTDIR are gone, what was
there before stays, empty folders too.
"""

import os
import subprocess
import sys
import tempfile

PREFIX = "/usr/local"
failures = []


def tree(root):
    """Every path under root, folders marked with a slash."""
    paths = set()
    for folder, folders, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        paths.update(os.path.normpath(os.path.join(rel, name)) + "/" for name in folders)
        paths.update(os.path.normpath(os.path.join(rel, name)) for name in files)
    return paths


def cmake(cmake_command, destdir, *args):
    return subprocess.run([cmake_command, *args], env=dict(os.environ, DESTDIR=destdir),
                          capture_output=True, text=True)


def install(cmake_command, build_dir, destdir):
    result = cmake(cmake_command, destdir, "--install", build_dir, "--prefix", PREFIX)
    if result.returncode != 0:
        failures.append(f"install into {destdir}: {result.stderr}")


def uninstall(cmake_command, build_dir, destdir):
    return cmake(cmake_command, destdir, "-P", os.path.join(build_dir, "uninstall.cmake"))


def main():
    cmake_command, build_dir = sys.argv[1:3]
    # (name, folders there before, files there before, installs, file added
    # after the install or None)
    cases = [
        ("into an empty DESTDIR", [], [], 1, None),
        ("beside folders that were there, one of them empty, installed twice",
         ["usr/local/share/man", "usr/local/bin"], ["usr/local/share/applications/other.desktop"],
         2, None),
        ("with a file of the user's in a folder the install made",
         ["usr/local"], [], 1, "usr/local/share/tallyvane/autostart/mine.desktop"),
    ]
    for name, folders, files, installs, added in cases:
        with tempfile.TemporaryDirectory(prefix="tallyvane-uninstall-") as root:
            destdir = os.path.join(root, "dest")
            for folder in folders:
                os.makedirs(os.path.join(destdir, folder))
            for path in files:
                os.makedirs(os.path.dirname(os.path.join(destdir, path)), exist_ok=True)
                open(os.path.join(destdir, path), "w").close()
            before = tree(root)
            for _ in range(installs):
                install(cmake_command, build_dir, destdir)
            installed = tree(root)
            if not os.path.isfile(os.path.join(destdir, "usr/local/bin/tallyvane")):
                failures.append(f"{name}: nothing installed; tree {sorted(installed)}")
                continue
            # The DESTDIR folder itself is the caller's, made or not.
            expected = set(before) | {"dest/"}
            if added:
                path = os.path.join(destdir, added)
                open(path, "w").close()
                # The file and the folders that lead to it stay.
                rel = os.path.relpath(path, root)
                expected.add(rel)
                parent = os.path.dirname(rel)
                while parent:
                    expected.add(parent + "/")
                    parent = os.path.dirname(parent)
            result = uninstall(cmake_command, build_dir, destdir)
            after = tree(root)
            if result.returncode != 0 or after != expected:
                failures.append(
                    f"{name}: status {result.returncode}, left {sorted(after - expected)}, "
                    f"removed {sorted(expected - after)}\n{result.stdout}{result.stderr}")
            # A second uninstall has nothing left to do, and says so.
            again = uninstall(cmake_command, build_dir, destdir)
            if again.returncode == 0 or "Nothing to uninstall" not in again.stderr:
                failures.append(f"{name}: second uninstall: status {again.returncode}, "
                                f"{again.stderr!r}")

    # An uninstall with another DESTDIR than the install's touches nothing.
    with tempfile.TemporaryDirectory(prefix="tallyvane-uninstall-") as root:
        destdir = os.path.join(root, "dest")
        install(cmake_command, build_dir, destdir)
        installed = tree(root)
        result = uninstall(cmake_command, build_dir, os.path.join(root, "other"))
        if result.returncode == 0 or tree(root) != installed or destdir not in result.stderr:
            failures.append(f"uninstall with another DESTDIR: status {result.returncode}, "
                            f"{result.stderr!r}")
        uninstall(cmake_command, build_dir, destdir)

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

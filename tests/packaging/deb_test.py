#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the Debian package as it is shipped (packaging/build-deb.sh --check,
which builds it twice and compares the two byte for byte) and inspects it:
dpkg-deb, the hardening of its binaries, and lintian.

  deb_test.py BUILD_DEB VERSION
"""

import gzip
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

# Tags lintian may still report below warning level, each with why it stays.
KEPT_TAGS = {
    # The program is built with -D_FORTIFY_SOURCE=2, but every call that could
    # be checked is one the compiler proves safe (readlink into an array of
    # known size) or cannot check (pread into a buffer sized at run time), so
    # it imports no checking variant, and lintian does not count
    # __memcpy_chk. The checks below read the compile commands instead.
    "hardening-no-fortify-functions [usr/bin/tallyvane]",
}

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def run(*command, input_bytes=None):
    if input_bytes is not None:
        return subprocess.run(command, check=True, capture_output=True,
                              input=input_bytes).stdout.decode()
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def run_bytes(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def time_text(epoch):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def compile_problems(build):
    """Fortification leaves no mark in a binary whose every checkable call is
    proven safe, so the compile commands of the package's build are read."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    problems = []
    for entry in commands:
        command = entry.get("command", " ".join(entry.get("arguments", [])))
        for flag in ("-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-O"):
            if flag not in command:
                problems.append(f"{os.path.basename(entry['file'])} compiled without {flag}")
    return problems if commands else ["no compile commands"]


def elf_problems(path):
    """What the hardening flags and the clean-up should have given each binary."""
    problems = []
    header = run("readelf", "-hdlSW", "--dyn-syms", path)
    if "Type:                              DYN" not in header:
        problems.append("not position-independent")
    if "GNU_RELRO" not in header:
        problems.append("no RELRO segment")
    if not re.search(r"\(FLAGS\)\s+BIND_NOW|FLAGS_1\).*\bNOW\b", header):
        problems.append("no immediate binding (BIND_NOW)")
    if "__stack_chk_fail" not in header:
        problems.append("no stack protector")
    if re.search(r"\]\s+\.comment\s", header):
        problems.append("a .comment section")
    return problems


def main():
    build_deb, version = sys.argv[1:3]
    arch = run("dpkg", "--print-architecture").strip()
    # A package for /usr keeps the module in the multiarch library folder.
    module_dir = "lib/" + run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip() + "/tallyvane"
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(build_deb)))
    icons = os.path.join(source_dir, "packaging", "icons")

    with tempfile.TemporaryDirectory(prefix="tallyvane-deb-") as out:
        build = os.path.join(out, "build")
        epoch = int(run("git", "-C", source_dir, "log", "-1", "--format=%ct").strip())
        result = subprocess.run(["sh", build_deb, "--check", build], capture_output=True,
                                text=True)
        if result.returncode != 0:
            print(f"FAIL: build-deb.sh --check: status {result.returncode}\n"
                  f"{result.stdout}{result.stderr}")
            return 1
        deb = os.path.join(build, f"tallyvane_{version}_{arch}.deb")
        if result.stdout.strip() != deb:
            print(f"FAIL: build-deb.sh names {result.stdout.strip()!r}, expected {deb}")
            return 1

        # Control fields: the dependencies are what dpkg-shlibdeps found in
        # the program (libc6, libstdc++6) and in the window module (Qt).
        fields = {name: run("dpkg-deb", "-f", deb, name).strip()
                  for name in ("Package", "Version", "Architecture", "Depends", "Description",
                               "Maintainer", "Section", "Recommends")}
        check(fields["Package"] == "tallyvane", f"Package: {fields['Package']!r}")
        check(fields["Version"] == version, f"Version: {fields['Version']!r}")
        check(fields["Architecture"] == arch, f"Architecture: {fields['Architecture']!r}")
        depends = {d.split()[0] for d in fields["Depends"].split(",")}
        for package in ("libc6", "libstdc++6", "libqt6core6", "libqt6widgets6"):
            check(package in depends, f"Depends lacks {package}: {fields['Depends']!r}")
        synopsis, _, extended = fields["Description"].partition("\n")
        check(synopsis and len(synopsis) <= 80 and "Tallyvane" in extended,
              f"Description: {fields['Description']!r}")
        check("@" in fields["Maintainer"], f"Maintainer: {fields['Maintainer']!r}")
        recommends = {r.strip() for r in fields["Recommends"].split(",")}
        check({"qt6-wayland", "fonts-liberation"} <= recommends,
              f"Recommends: {fields['Recommends']!r}")

        # Every file in its place, owned by root, with the mode dpkg expects.
        listing = {}
        for line in run("dpkg-deb", "-c", deb).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            listing[path] = (mode, owner)
        expected = {
            "./usr/bin/tallyvane": "-rwxr-xr-x",
            f"./usr/{module_dir}/libtallyvane-ui.so": "-rw-r--r--",
            f"./usr/{module_dir}/libtallyvane-print.so": "-rw-r--r--",
            "./usr/share/applications/org.tallyvane.Tallyvane.desktop": "-rw-r--r--",
            "./usr/share/tallyvane/autostart/tallyvane-autostart.desktop": "-rw-r--r--",
            "./usr/share/metainfo/org.tallyvane.Tallyvane.metainfo.xml": "-rw-r--r--",
            "./usr/share/man/man1/tallyvane.1.gz": "-rw-r--r--",
            "./usr/share/doc/tallyvane/copyright": "-rw-r--r--",
            "./usr/share/doc/tallyvane/changelog.gz": "-rw-r--r--",
        }
        if os.path.exists(os.path.join(icons, "tallyvane.png")):
            expected["./usr/share/icons/hicolor/32x32/apps/tallyvane.png"] = "-rw-r--r--"
        if os.path.exists(os.path.join(icons, "tallyvane.svg")):
            expected["./usr/share/icons/hicolor/scalable/apps/tallyvane.svg"] = "-rw-r--r--"
        for path, mode in expected.items():
            check(listing.get(path, (None,))[0] == mode,
                  f"{path}: {listing.get(path, 'missing')}, expected {mode}")
        # Every file time is the commit's, whenever the package was built.
        for line in run("tar", "--full-time", "--utc", "-tvf", "-",
                        input_bytes=run_bytes("dpkg-deb", "--fsys-tarfile", deb)).splitlines():
            stamp = " ".join(line.split()[3:5])
            check(stamp == time_text(epoch), f"{line}: not the commit's time {time_text(epoch)}")
        for path, (mode, owner) in listing.items():
            check(owner == "root/root", f"{path} owned by {owner}")
            check(path.startswith("./usr/") and not path.startswith("./usr/local/"),
                  f"{path} lies outside /usr")
            check(not mode.startswith("d") or mode == "drwxr-xr-x", f"{path}: {mode}")

        # The unpacked files work: the man page is a gzip'd page, the icon has
        # the size of its folder, and the program finds a log to write.
        tree = os.path.join(out, "tree")
        run("dpkg-deb", "-x", deb, tree)
        with gzip.open(os.path.join(tree, "usr/share/man/man1/tallyvane.1.gz"), "rt") as f:
            first = next(line for line in f if not line.startswith('.\\"'))
            check(first.startswith(".TH TALLYVANE 1 "), "tallyvane.1.gz is no man page")
        with gzip.open(os.path.join(tree, "usr/share/doc/tallyvane/changelog.gz"), "rt") as f:
            check(f.readline().startswith(f"tallyvane ({version}) "),
                  "changelog.gz does not begin with this version")
        with open(os.path.join(tree, "usr/share/doc/tallyvane/copyright")) as f:
            copyright_text = f.read()
        check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/") and
              "License: Expat" in copyright_text, "copyright is no DEP-5 file of the MIT licence")
        failures.extend(compile_problems(build))
        for binary in ("usr/bin/tallyvane", f"usr/{module_dir}/libtallyvane-ui.so",
                       f"usr/{module_dir}/libtallyvane-print.so"):
            path = os.path.join(tree, binary)
            for problem in elf_problems(path):
                failures.append(f"{binary}: {problem}")
            with open(path, "rb") as f:
                content = f.read()
            check(source_dir.encode() not in content and build.encode() not in content,
                  f"{binary} names the source or build folder")
        # Where the compiler cannot prove a call safe it checks it.
        check("_chk@" in run("readelf", "--dyn-syms", "-W",
                             os.path.join(tree, f"usr/{module_dir}/libtallyvane-ui.so")),
              "the window module calls no fortified function")
        icon = os.path.join(tree, "usr/share/icons/hicolor/32x32/apps/tallyvane.png")
        if os.path.exists(icon):
            check(png_size(icon) == (32, 32), f"the 32x32 icon is {png_size(icon)}")
        data = os.path.join(out, "data")
        result = subprocess.run([os.path.join(tree, "usr/bin/tallyvane")],
                                env={"PATH": "/usr/bin:/bin", "HOME": out,
                                     "XDG_DATA_HOME": data, "LC_ALL": "C"},
                                capture_output=True, timeout=60)
        check(result.returncode == 0 and
              os.path.isfile(os.path.join(data, "tallyvane", "TVLogFile.Txt")),
              f"the packaged program's silent run: status {result.returncode}, "
              f"stderr {result.stderr!r}")

        # Lintian as a Debian maintainer runs it: no error or warning, and
        # nothing below that but the tags kept above.
        result = subprocess.run(["lintian", "--info", "--pedantic", "--fail-on", "none", deb],
                                capture_output=True, text=True)
        for line in result.stdout.splitlines():
            tag = re.match(r"([EWIPX]): tallyvane(?: \w+)?: (.*)", line)
            if not tag:
                check(not line.strip(), f"lintian: {line}")
            elif tag.group(1) in "EW" or tag.group(2) not in KEPT_TAGS:
                failures.append(f"lintian: {line}")
        check(result.returncode == 0, f"lintian status {result.returncode}: {result.stderr}")

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

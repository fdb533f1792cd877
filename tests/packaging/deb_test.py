#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the Debian package from the build tree and inspects it with dpkg-deb.

  deb_test.py CPACK BUILD_DIR SOURCE_DIR MODULE_DIR VERSION
"""

import gzip
import os
import struct
import subprocess
import sys
import tempfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    cpack, build_dir, source_dir, module_dir, version = sys.argv[1:6]
    arch = run("dpkg", "--print-architecture").strip()
    icons = os.path.join(source_dir, "packaging", "icons")

    with tempfile.TemporaryDirectory(prefix="tallyvane-deb-") as out:
        run(cpack, "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
            "-B", out)
        deb = os.path.join(out, f"tallyvane_{version}_{arch}.deb")
        if not os.path.isfile(deb):
            print(f"FAIL: no {os.path.basename(deb)} in {sorted(os.listdir(out))}")
            return 1

        # Control fields: the dependencies are what dpkg-shlibdeps found in
        # the program (libc6, libstdc++6) and in the window module (Qt).
        fields = {name: run("dpkg-deb", "-f", deb, name).strip()
                  for name in ("Package", "Version", "Architecture", "Depends", "Description",
                               "Maintainer", "Section")}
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

        # Every file in its place, owned by root, with the mode dpkg expects.
        listing = {}
        for line in run("dpkg-deb", "-c", deb).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            listing[path] = (mode, owner)
        expected = {
            "./usr/bin/tallyvane": "-rwxr-xr-x",
            f"./usr/{module_dir}/libtallyvane-ui.so": "-rw-r--r--",
            "./usr/share/applications/org.tallyvane.Tallyvane.desktop": "-rw-r--r--",
            "./usr/share/tallyvane/autostart/tallyvane-autostart.desktop": "-rw-r--r--",
            "./usr/share/metainfo/org.tallyvane.Tallyvane.metainfo.xml": "-rw-r--r--",
            "./usr/share/man/man1/tallyvane.1.gz": "-rw-r--r--",
        }
        if os.path.exists(os.path.join(icons, "tallyvane.png")):
            expected["./usr/share/icons/hicolor/32x32/apps/tallyvane.png"] = "-rw-r--r--"
        if os.path.exists(os.path.join(icons, "tallyvane.svg")):
            expected["./usr/share/icons/hicolor/scalable/apps/tallyvane.svg"] = "-rw-r--r--"
        for path, mode in expected.items():
            check(listing.get(path, (None,))[0] == mode,
                  f"{path}: {listing.get(path, 'missing')}, expected {mode}")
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

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

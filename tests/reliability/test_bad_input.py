# SPDX-License-Identifier: MIT
"""Logs and log paths no run of the program would leave: each gives the
behaviour of the log format, a clear message, and a file never damaged."""

import os
import shutil
import stat
import subprocess
import unittest

import logtools

SETTINGS = b"DtT\x87Part1\x87Part2\x87Part3"
INVALID = "'%s' is not a valid integer value"

# name -> (log bytes, what a silent run gives): the error message, or
# (count, settings line, entries read) of the log it writes.
READ_CASES = {
    "empty file": (b"", INVALID % ""),
    "count only": (b"5\r\n", (6, b"\x87\x87\x87", [])),
    "no line ends": (b"41", (42, b"\x87\x87\x87", [])),
    "LF-only lines": (b"3\nDtT\n", INVALID % "3\nDtT\n"),
    "NUL byte in an entry": (b"1\r\n" + SETTINGS + b"\r\na\x00b\r\n", (2, SETTINGS, [b"a\x00b"])),
    "CR-only lines": (b"3\r" + SETTINGS + b"\rone\rtwo\r", (4, SETTINGS, [b"one", b"two"])),
    "Ctrl-Z before end marks ends the file": (
        b"3\r\n" + SETTINGS + b"\r\none\r\n\x1a\r\n\x1a\x1a", (4, SETTINGS, [b"one"])),
    "Ctrl-Z with text behind it is kept": (
        b"3\r\n" + SETTINGS + b"\r\none\x1atwo\r\nthree\r\n",
        (4, SETTINGS, [b"one\x1atwo", b"three"])),
    "byte-order mark": (b"\xef\xbb\xbf0\r\n" + SETTINGS + b"\r\n", INVALID % "\xef\xbb\xbf0"),
    "megabyte-long line": (b"7\r\n" + SETTINGS + b"\r\n" + b"y" * (1 << 20) + b"\r\n",
                           (8, SETTINGS, [b"y" * (1 << 20)])),
    "200 separators": (b"9\r\nN" + b"\x87f" * 200 + b"\r\n", (10, b"N\x87f\x87f\x87f", [])),
}


def as_nobody(command):
    """The command run as an unprivileged user: root may write any file, so
    permission cases mean nothing as root."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", *command]


class BadInput(logtools.LogTestCase):
    def test_logs_the_program_did_not_write(self):
        for name, (before, outcome) in READ_CASES.items():
            with self.subTest(name):
                self.logs.write(before)
                result = self.logs.run()
                if isinstance(outcome, str):
                    self.assertRunFails(result, outcome)
                    self.assertUnchanged(before)
                    continue
                self.assertRunOk(result)
                count, settings, entries = logtools.parse_log(self.logs.read())
                self.assertEqual((count, settings), outcome[:2])
                self.assertEqual(entries[:-1], outcome[2])
                self.assertEqual(len(entries), len(outcome[2]) + 1)

    def test_nul_byte_in_the_count(self):
        before = b"1\x002\r\n" + SETTINGS + b"\r\n"
        self.logs.write(before)
        result = self.logs.run()
        # The message passes through a C string on its way out, so it ends at
        # the NUL; the run must still fail and leave the file alone.
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(b"Tallyvane: '1"), result.stderr)
        self.assertUnchanged(before)

    def test_hundred_megabyte_log(self):
        before = logtools.sample_log(1_250_000, entry_length=80)
        self.assertGreater(len(before), 100_000_000)
        self.logs.write(before)
        self.assertRunOk(self.logs.run())
        self.assertTrue(logtools.one_load_more(before, self.logs.read()))
        self.assertEqual(self.logs.others(), [])

    def test_directory_at_the_path(self):
        os.mkdir(self.logs.log)
        self.assertRunFails(self.logs.run(), "File access denied")
        self.assertEqual(os.listdir(self.logs.log), [])
        self.assertEqual(self.logs.others(), [])

    def test_dangling_link_is_followed(self):
        target = os.path.join(self.root, "elsewhere", "kept.txt")
        os.mkdir(os.path.dirname(target))
        os.symlink(target, self.logs.log)
        self.assertRunOk(self.logs.run())
        self.assertRunOk(self.logs.run())
        self.assertTrue(os.path.islink(self.logs.log))
        with open(target, "rb") as f:
            count, settings, entries = logtools.parse_log(f.read())
        self.assertEqual((count, settings, len(entries)), (2, SETTINGS, 2))

    def test_permissions_as_unprivileged_user(self):
        os.chmod(self.root, 0o755)
        os.chmod(self.logs.data_home, 0o755)
        os.chown(self.logs.folder, 65534, 65534)
        # A copy the user can reach wherever the build tree is.
        program = shutil.copy(logtools.PROGRAM, os.path.join(self.root, "tallyvane"))
        before = logtools.sample_log(10)
        # folder mode, log mode (None: no log), what the run says
        cases = {
            "read-only log": (0o700, 0o444, "File access denied"),
            "read-only log folder": (0o500, 0o644, "File access denied"),
            "no log, read-only folder": (0o500, None, "File access denied"),
        }
        for name, (folder_mode, log_mode, message) in cases.items():
            with self.subTest(name):
                os.chmod(self.logs.folder, 0o700)
                if os.path.exists(self.logs.log):
                    os.unlink(self.logs.log)
                if log_mode is not None:
                    self.logs.write(before)
                    os.chown(self.logs.log, 65534, 65534)
                    os.chmod(self.logs.log, log_mode)
                os.chmod(self.logs.folder, folder_mode)
                result = subprocess.run(as_nobody([program]), env=self.logs.env,
                                        capture_output=True, timeout=60)
                self.assertRunFails(result, message)
                os.chmod(self.logs.folder, 0o700)
                if log_mode is None:
                    self.assertEqual(os.listdir(self.logs.folder), [])
                else:
                    self.assertUnchanged(before)
                    self.assertEqual(stat.S_IMODE(os.stat(self.logs.log).st_mode), log_mode)


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Helpers shared by the whole-process tests: a private log folder, runs of
the real program without a display, and a reader of the log's format."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("TALLYVANE_PROGRAM", "")
LOG_NAME = "TVLogFile.Txt"
DEFAULT_LOG = b"0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n"
# What a silent run leaves beside the log only while it is running.
LEFTOVER = re.compile(r"^\.TVLogFile\.Txt\.(tmp|old|new)-.{6}$")


def program_env(data_home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_DATA_HOME"] = data_home
    env["LC_ALL"] = "C"
    env["TZ"] = "UTC"
    return env


def error_text(message):
    """What the program prints for an error message, the "." rule included,
    in the C locale of program_env, whose terminal takes ASCII only."""
    if message and message[-1] > ".":
        message += "."
    message = "".join(c if c < "\x80" else "?" for c in message)
    return "Tallyvane: " + message + "\n"


def readable_part(data):
    """A log up to its end mark: the first 0x1A that nothing but 0x1A, CR and
    LF bytes follow."""
    match = re.search(b"\x1a[\x1a\r\n]*\\Z", data)
    return data[:match.start()] if match else data


def split_lines(data):
    """The lines of a log by the reader's rules: CR LF or a lone CR ends a
    line, a lone LF does not, an end mark ends the file, and a final line end
    yields no further line."""
    data = readable_part(data)
    lines = re.split(b"\r\n?", data)
    if lines[-1] == b"":
        lines.pop()
    return lines


def parse_log(data):
    """(count, settings line, entries) of a log the program wrote."""
    lines = split_lines(data)
    if not data.endswith(b"\r\n") or len(lines) < 2:
        raise ValueError("not a whole log: %r" % data[-40:])
    return int(lines[0]), lines[1], lines[2:]


def one_load_more(old, new):
    """True when `new` is `old` with the count raised by one and one entry
    line added at its end, all else byte for byte."""
    head_end = old.index(b"\r\n") + 2
    count = int(old[:head_end])
    expected_head = b"%d\r\n" % (count + 1) + old[head_end:]
    if not new.startswith(expected_head):
        return False
    tail = new[len(expected_head):]
    return tail.endswith(b"\r\n") and b"\r" not in tail[:-2] and b"\n" not in tail[:-2]


class LogFolder:
    """A private XDG_DATA_HOME with the log folder in it."""

    def __init__(self, root):
        self.data_home = os.path.join(root, "data")
        self.folder = os.path.join(self.data_home, "tallyvane")
        self.log = os.path.join(self.folder, LOG_NAME)
        os.makedirs(self.folder, mode=0o700)
        self.env = program_env(self.data_home)

    def write(self, data):
        with open(self.log, "wb") as f:
            f.write(data)

    def read(self):
        with open(self.log, "rb") as f:
            return f.read()

    def leftovers(self):
        return sorted(n for n in os.listdir(self.folder) if LEFTOVER.match(n))

    def others(self):
        """Every name in the log folder but the log itself."""
        return sorted(n for n in os.listdir(self.folder) if n != LOG_NAME)

    def run(self, *args, prefix=(), **kwargs):
        return subprocess.run([*prefix, PROGRAM, *args], env=self.env,
                              capture_output=True, timeout=120, **kwargs)

    def start(self, *args, **kwargs):
        return subprocess.Popen([PROGRAM, *args], env=self.env,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kwargs)


class LogTestCase(unittest.TestCase):
    """Each test gets a fresh folder, removed afterwards."""

    def setUp(self):
        if not PROGRAM or not os.access(PROGRAM, os.X_OK):
            self.fail("TALLYVANE_PROGRAM must name the program binary")
        self.root = tempfile.mkdtemp(prefix="tallyvane-rel-")
        self.addCleanup(self._remove_root)
        self.logs = LogFolder(self.root)

    def _remove_root(self):
        for folder, dirs, _ in os.walk(self.root):
            for d in dirs:
                os.chmod(os.path.join(folder, d), stat.S_IRWXU)
        shutil.rmtree(self.root, ignore_errors=True)

    def assertRunOk(self, result):
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def assertRunFails(self, result, message):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.decode("latin-1"), error_text(message))

    def assertUnchanged(self, before):
        self.assertEqual(self.logs.read(), before, "the log was changed")
        self.assertEqual(self.logs.others(), [], "files left beside the log")


def sample_log(entries, entry_length=40, count=1000):
    """A log of `entries` entry lines of about `entry_length` bytes."""
    body = b"".join(b"%08d %s\r\n" % (i, b"x" * (entry_length - 9)) for i in range(entries))
    return b"%d\r\nDtT\x87Part1\x87Part2\x87Part3\r\n" % count + body

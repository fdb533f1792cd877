# SPDX-License-Identifier: MIT
"""Hostile files, paths, owners and environments, tried on the whole program:
no run counted twice, nothing lost, no hang, no file left that nobody can
remove, and memory bounded by the file."""

import os
import pwd
import resource
import shutil
import socket
import stat
import subprocess
import unittest

import logtools
import xdisplay

SETTINGS = b"DtT\x87Part1\x87Part2\x87Part3"
INVALID = "'%s' is not a valid integer value"
NOBODY = 65534
OTHER_USER = 65533


def as_user(uid, command):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "--", *command]


def needs_root(test):
    return unittest.skipUnless(os.geteuid() == 0, "needs root")(test)


class UnprivilegedTestCase(logtools.LogTestCase):
    """Runs as the unprivileged user nobody, on a copy of the program that
    user can reach, in a folder tree that user can pass through."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to run as another user")
        os.chmod(self.root, 0o755)
        os.chmod(self.logs.data_home, 0o755)
        self.program = shutil.copy(logtools.PROGRAM, os.path.join(self.root, "tallyvane"))

    def run_as(self, uid, env=None):
        return subprocess.run(as_user(uid, [self.program]), env=env or self.logs.env,
                              capture_output=True, timeout=60)


class SpecialFiles(logtools.LogTestCase):
    """What is not a regular file at the log's path is refused before it is
    opened: a FIFO blocked every run for ever in its open."""

    def make(self, kind):
        if kind == "FIFO":
            os.mkfifo(self.logs.log)
        elif kind == "socket":
            listener = socket.socket(socket.AF_UNIX)
            listener.bind(self.logs.log)
            self.addCleanup(listener.close)
        elif kind == "device":
            os.symlink("/dev/zero", self.logs.log)

    def test_silent_run(self):
        for kind in ("FIFO", "socket", "device"):
            with self.subTest(kind):
                self.make(kind)
                try:
                    self.assertRunFails(self.logs.run(), "File access denied")
                    self.assertEqual(self.logs.others(), [])
                finally:
                    os.unlink(self.logs.log)

    def test_window_run_shows_the_error_and_closes(self):
        self.make("FIFO")
        with xdisplay.XDisplay() as x:
            program = subprocess.Popen([logtools.PROGRAM, "/Q"], env=x.env(self.logs.env),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(program.kill)
            shown = x.wait_for(program, ("Tallyvane",))
            self.assertIsNotNone(shown, "the run ended without the error box")
            x.close(shown[1])
            # After a failed start the window shows "MF"; its close writes nothing.
            shown = x.wait_for(program, ("MF",))
            self.assertIsNotNone(shown, "the run ended without its window")
            x.close(shown[1])
            self.assertEqual(program.wait(timeout=60), 0)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.logs.log).st_mode))
        self.assertEqual(self.logs.others(), [])


class LogRemovedWhileTheWindowIsOpen(logtools.LogTestCase):
    """The window's write creates a missing log as a run's start does, with
    the window's count and entries: the close used to say "File not found."
    and ask to close without saving, for ever."""

    def test_close_writes_the_run_into_a_new_log(self):
        before = logtools.sample_log(3, count=3)

        def remove_log():
            os.unlink(self.logs.log)

        def folder_then_nothing():
            os.unlink(self.logs.log)
            os.mkdir(self.logs.log)
            os.rmdir(self.logs.log)

        def remove_folder():
            shutil.rmtree(self.logs.folder)

        for name, remove in (("log removed", remove_log),
                             ("log replaced by a folder, then removed", folder_then_nothing),
                             ("log folder removed", remove_folder)):
            with self.subTest(name), xdisplay.XDisplay() as x:
                os.makedirs(self.logs.folder, exist_ok=True)
                self.logs.write(before)
                program = subprocess.Popen([logtools.PROGRAM, "/Q"], env=x.env(self.logs.env),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(program.kill)
                shown = x.wait_for(program, ("Tallyvane v1.1",))
                self.assertIsNotNone(shown, "the run ended without its window")
                remove()
                x.close(shown[1])
                # Either the run ends, or a box says the write failed.
                self.assertIsNone(x.wait_for(program, ("Tallyvane",)), "an error box was shown")
                self.assertEqual(program.wait(timeout=60), 0)
                count, settings, entries = logtools.parse_log(self.logs.read())
                self.assertEqual((count, settings), (4, SETTINGS))
                self.assertEqual(entries[:-1], logtools.split_lines(before)[2:])
                self.assertEqual(len(entries), 4)
                self.assertEqual(self.logs.others(), [])


class HugeLogs(logtools.LogTestCase):
    """Memory bounded by the file: run under an address-space limit, so a run
    that needs more fails instead of taking the machine's memory."""

    LIMIT = 96 << 20

    def run_limited(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (self.LIMIT, self.LIMIT))

        return self.logs.run(preexec_fn=limit)

    def test_sparse_log_of_two_gigabytes_fails_at_once(self):
        with open(self.logs.log, "wb") as f:
            f.truncate(2 << 30)
        result = self.run_limited()
        # The count line is quoted by its first 256 bytes only.
        message = INVALID % ("\0" * 256 + "...")
        self.assertRunFails(result, message)
        self.assertLess(len(message), 300)
        self.assertEqual(os.path.getsize(self.logs.log), 2 << 30)

    def test_lf_only_log_is_quoted_by_its_start(self):
        before = b"3\nDtT\x87Part1\x87Part2\x87Part3\n" + b"12/22/26\t01:30:06\n" * 100_000
        self.logs.write(before)
        self.assertRunFails(self.run_limited(), INVALID % (before[:256].decode("latin-1") + "..."))
        self.assertUnchanged(before)

    def test_lone_cr_lines_need_the_file_once_more_at_most(self):
        # 24 MB of one-byte lines ended by a lone CR: each gains an LF.
        before = b"7\r" + SETTINGS + b"\r" + b"x\r" * (12 << 20)
        self.logs.write(before)
        self.assertRunOk(self.run_limited())
        after = self.logs.read()
        self.assertTrue(after.startswith(b"8\r\n" + SETTINGS + b"\r\n" + b"x\r\n" * (12 << 20)))
        self.assertEqual(after.count(b"\r\n"), (12 << 20) + 3)

    def test_settings_larger_than_memory_fail_with_out_of_memory(self):
        # The entries stream from file to file, but the settings are held.
        before = b"5\r\nN\x87" + b"m" * (2 * self.LIMIT) + b"\r\nentry\r\n"
        self.logs.write(before)
        self.assertRunFails(self.run_limited(), "Out of memory")
        self.assertUnchanged(before)


class HomeFromThePasswordDatabase(logtools.LogTestCase):
    """With HOME and XDG_DATA_HOME unset the log goes to the home folder of
    the password database, never to /.local/share at the file system's root.
    The run has a password database of the test's own, mounted over
    /etc/passwd in a mount namespace of its own, and a user id of its own,
    which no other database (systemd's synthesizes root and nobody) knows."""

    USER = 54321

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root for a mount namespace")
        probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no mount namespace here: %s" % probe.stderr.decode().strip())
        os.chmod(self.root, 0o755)
        self.program = shutil.copy(logtools.PROGRAM, os.path.join(self.root, "tallyvane"))
        self.assertFalse(os.path.exists("/.local/share/tallyvane"), "a log at the root already")

    def run_with_passwd(self, lines):
        passwd = os.path.join(self.root, "passwd")
        with open(passwd, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        os.chmod(passwd, 0o644)
        env = {k: v for k, v in self.logs.env.items() if k not in ("HOME", "XDG_DATA_HOME")}
        return subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$1" /etc/passwd && shift && exec "$@"', "sh", passwd,
             *as_user(self.USER, [self.program])],
            env=env, capture_output=True, timeout=60)

    def test_home_of_the_password_database(self):
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        os.chown(home, self.USER, self.USER)
        self.assertRunOk(self.run_with_passwd(["tv:x:%d:%d::%s:/bin/sh" % (self.USER, self.USER, home)]))
        with open(os.path.join(home, ".local/share/tallyvane", logtools.LOG_NAME), "rb") as f:
            self.assertEqual(logtools.parse_log(f.read())[0], 1)
        self.assertFalse(os.path.exists("/.local/share/tallyvane"))

    def test_no_home_at_all(self):
        for name, lines in (("no entry", ["daemon:x:1:1::/usr/sbin:/bin/sh"]),
                            ("relative home", ["tv:x:%d:%d::home:/bin/sh" % (self.USER, self.USER)])):
            with self.subTest(name):
                self.assertRunFails(self.run_with_passwd(lines), "Invalid filename")
                self.assertFalse(os.path.exists("/.local/share/tallyvane"))


class OwnersOfWhatARunCreates(UnprivilegedTestCase):
    """A run as root with a user's HOME (sudo -E) before the user's first
    run: what it creates takes the owner of the folder it is created in, so
    the user's own next run works."""

    def test_root_run_in_a_users_home(self):
        home = os.path.join(self.root, "home")
        os.mkdir(home, 0o755)
        os.chown(home, NOBODY, NOBODY)
        env = {k: v for k, v in self.logs.env.items() if k != "XDG_DATA_HOME"}
        env["HOME"] = home
        self.assertRunOk(subprocess.run([logtools.PROGRAM], env=env, capture_output=True,
                                        timeout=60))
        path = home
        for part in (".local", "share", "tallyvane", logtools.LOG_NAME):
            path = os.path.join(path, part)
            st = os.lstat(path)
            self.assertEqual((st.st_uid, st.st_gid), (NOBODY, NOBODY), path)
        self.assertRunOk(self.run_as(NOBODY, env))
        with open(path, "rb") as f:
            self.assertEqual(logtools.parse_log(f.read())[0], 2)


class LeftoversNobodyCanRemove(UnprivilegedTestCase):
    """Folders where the names a run adds could not be removed again are
    refused before anything is made; four failing runs used to leave eight
    files that nobody could delete."""

    def test_append_only_folder(self):
        before = logtools.sample_log(3)
        self.logs.write(before)
        set_attribute = subprocess.run(["chattr", "+a", self.logs.folder], capture_output=True)
        if set_attribute.returncode != 0:
            self.skipTest("no append-only attribute here: %s" % set_attribute.stderr.decode())
        self.addCleanup(subprocess.run, ["chattr", "-a", self.logs.folder])
        for _ in range(4):
            self.assertRunFails(self.logs.run(), "File access denied")
        self.assertUnchanged(before)

    def test_append_only_folder_without_a_log(self):
        set_attribute = subprocess.run(["chattr", "+a", self.logs.folder], capture_output=True)
        if set_attribute.returncode != 0:
            self.skipTest("no append-only attribute here: %s" % set_attribute.stderr.decode())
        self.addCleanup(subprocess.run, ["chattr", "-a", self.logs.folder])
        for _ in range(4):
            self.assertRunFails(self.logs.run(), "File access denied")
        self.assertEqual(os.listdir(self.logs.folder), [])

    def test_sticky_folder_with_a_link_to_another_users_log(self):
        os.chmod(self.logs.folder, 0o1777)
        other = os.path.join(self.logs.folder, "others.txt")
        before = logtools.sample_log(3)
        with open(other, "wb") as f:
            f.write(before)
        os.chown(other, OTHER_USER, OTHER_USER)
        os.chmod(other, 0o666)
        os.symlink("others.txt", self.logs.log)
        for _ in range(4):
            self.assertRunFails(self.run_as(NOBODY), "File access denied")
        self.assertEqual(sorted(os.listdir(self.logs.folder)), [logtools.LOG_NAME, "others.txt"])
        with open(other, "rb") as f:
            self.assertEqual(f.read(), before)


class FolderThatCannotBeRead(UnprivilegedTestCase):
    """A folder that can be written and searched but not read (mode 0300):
    the new log is made durable through its file system instead of a flush
    of the folder, which cannot be opened."""

    def test_write_succeeds(self):
        before = logtools.sample_log(3)
        self.logs.write(before)
        os.chown(self.logs.log, NOBODY, NOBODY)
        os.chown(self.logs.folder, NOBODY, NOBODY)
        os.chmod(self.logs.folder, 0o300)
        result = self.run_as(NOBODY)
        os.chmod(self.logs.folder, 0o700)
        self.assertRunOk(result)
        self.assertTrue(logtools.one_load_more(before, self.logs.read()))
        self.assertEqual(self.logs.others(), [])


if __name__ == "__main__":
    unittest.main()

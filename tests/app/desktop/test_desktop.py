# SPDX-License-Identifier: MIT
"""The window run of the real program on real displays: the end of the
session by signals, by the X server or the compositor going away, by a
session manager speaking XSMP, natively on Wayland, and displays that never
answer. Every wait is for an event: a window mapped, a line from the session
manager, the process's end; the deadlines only bound a hang."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "reliability"))
from logtools import LOG_NAME, error_text, parse_log  # noqa: E402

PROGRAM = os.environ["TALLYVANE_PROGRAM"]
X_WINDOWS = os.environ["TALLYVANE_X_WINDOWS"]
SESSION_MANAGER = os.environ["TALLYVANE_SESSION_MANAGER"]
WESTON_CONTROL = os.environ["TALLYVANE_WESTON_CONTROL"]

LOG = b"5\r\nN\x87one\x87two\x87three\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"
HANG = 20  # seconds: only a hang takes this long
MAIN = "Tallyvane v1.1"


def wait_for(condition, what, limit=HANG):
    """Polls a real condition (a window's state, a file) until it holds."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("still waiting for " + what)
        time.sleep(0.02)


class Run(unittest.TestCase):
    """A private home, data and runtime folder (mode 0700) and the log."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tallyvane-desktop-")
        self.folder = os.path.join(self.root, "data", "tallyvane")
        os.makedirs(self.folder)
        self.log = os.path.join(self.folder, LOG_NAME)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.put_log(LOG)
        self.processes = []

    def tearDown(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
            for stream in (process.stdin, process.stdout, process.stderr):
                if stream:
                    stream.close()
        subprocess.run(["rm", "-rf", self.root], check=True)

    def put_log(self, data):
        with open(self.log, "wb") as f:
            f.write(data)

    def read_log(self):
        with open(self.log, "rb") as f:
            return f.read()

    def env(self, **extra):
        env = {"PATH": os.environ["PATH"], "HOME": self.root,
               "XDG_DATA_HOME": os.path.join(self.root, "data"),
               "XDG_RUNTIME_DIR": self.runtime, "LC_ALL": "C", "TZ": "UTC"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if "ASAN_OPTIONS" in env:
            # What Qt's platforms and their libraries (xkbcommon, libinput)
            # leave allocated at the end of a process is not this program's:
            # the window tests check its own leaks in process.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        env.update(extra)
        return env

    def start(self, args, **env):
        process = subprocess.Popen([PROGRAM] + args, env=self.env(**env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def finish(self, process):
        """(status, standard error) once the process has ended."""
        _, error = process.communicate(timeout=HANG)
        return process.returncode, error.decode("latin-1")

    def assert_one_load_more(self, data, settings=b"N\x87one\x87two\x87three"):
        count, line, entries = parse_log(data)
        self.assertEqual(count, 6)
        self.assertEqual(line, settings)
        self.assertEqual(entries, [b"1", b"2", b"3", b"4", b"5", b"6"])

    # --- X ---

    def start_xvfb(self):
        """An X server of this test's own, on a number of this process's own:
        servers that pick a free number themselves can pick the same one when
        they start at once, and these tests end their servers. -displayfd
        says the number once the server is ready; -noreset keeps it from
        resetting, and refusing connections meanwhile, whenever the test's
        own short clients leave it with none, as a desktop's never do."""
        number = 2000 + os.getpid() % 50000
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end),
                                   "-nolisten", "tcp", "-noreset"],
                                  pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            ready = f.readline().strip()
        self.assertEqual(ready, str(number), "Xvfb did not start")
        self.display = ":" + ready
        return server

    def x_windows(self):
        """{title: [(id, mapped)]} of the top-level windows."""
        out = subprocess.run([X_WINDOWS, "list"], env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, text=True, check=True).stdout
        windows = {}
        for line in out.splitlines():
            wid, mapped, title = (line.split(" ", 2) + [""])[:3]
            windows.setdefault(title, []).append((wid, mapped == "1"))
        return windows

    def x_mapped(self, title):
        """The id of the mapped window of that title, or None."""
        for wid, mapped in self.x_windows().get(title, []):
            if mapped:
                return wid
        return None

    def x_close(self, title):
        wid = wait_for(lambda: self.x_mapped(title), f'"{title}" mapped')
        subprocess.run([X_WINDOWS, "close", wid], env=dict(os.environ, DISPLAY=self.display),
                       check=True)

    def x_window_run(self, **env):
        process = self.start(["/Q"], DISPLAY=self.display, **env)
        wait_for(lambda: self.x_mapped(MAIN) or process.poll() is not None, "the window")
        if process.poll() is not None:
            self.fail("the window run ended early: %r" % (self.finish(process),))
        return process

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "0", *keys],
                       env=dict(os.environ, DISPLAY=self.display), check=True)

    def edit_first_message(self, text):
        """Types text at the end of "Message 1" and waits until the window has
        taken it: the keys go on to the Print button, whose confirmation box
        maps only once every key before it has been handled."""
        self.keys("Tab", "Tab", "Tab")
        subprocess.run(["xdotool", "type", "--delay", "0", text],
                       env=dict(os.environ, DISPLAY=self.display), check=True)
        self.keys("Tab", "Tab", "Tab", "Tab", "Tab", "space")
        wait_for(lambda: self.x_mapped("Confirm"), "the print confirmation")

    def make_unwritable(self, process):
        """Writes of the run fail from now on (EFBIG), even as root."""
        subprocess.run(["prlimit", "--pid", str(process.pid), "--fsize=%d:%d" % (len(LOG), len(LOG))],
                       check=True)


class Signals(Run):
    def test_each_signal_writes_the_edited_log_and_ends_with_status_zero(self):
        self.start_xvfb()
        for number in ("TERM", "HUP", "INT"):
            with self.subTest(signal=number):
                self.put_log(LOG)
                process = self.x_window_run()
                self.edit_first_message("Ed")
                # Sent twice: the second one waits while the first one's write is made.
                subprocess.run(["kill", "-" + number, str(process.pid)], check=True)
                subprocess.run(["kill", "-" + number, str(process.pid)], check=False)
                status, error = self.finish(process)
                self.assertEqual((status, error), (0, ""))
                self.assert_one_load_more(self.read_log(), b"N\x87oneEd\x87two\x87three")

    def test_a_failed_write_gives_status_one_and_the_message(self):
        self.start_xvfb()
        for number in ("TERM", "HUP", "INT"):
            with self.subTest(signal=number):
                self.put_log(LOG)
                process = self.x_window_run()
                self.make_unwritable(process)
                subprocess.run(["kill", "-" + number, str(process.pid)], check=True)
                status, error = self.finish(process)
                self.assertEqual((status, error), (1, error_text("I/O error 27")))
                self.assertEqual(self.read_log(), LOG)

    def test_a_run_whose_read_failed_writes_nothing(self):
        self.start_xvfb()
        self.put_log(b"abc\r\n")
        process = self.start(["/Q"], DISPLAY=self.display)
        wait_for(lambda: self.x_mapped("Tallyvane"), "the error box")
        subprocess.run(["kill", "-TERM", str(process.pid)], check=True)
        status, error = self.finish(process)
        self.assertEqual((status, error), (1, error_text("'abc' is not a valid integer value")))
        self.assertEqual(self.read_log(), b"abc\r\n")


class DisplayLoss(Run):
    def test_the_x_server_ending_under_the_window_leaves_the_log_written(self):
        server = self.start_xvfb()
        process = self.x_window_run()
        self.edit_first_message("X")
        server.kill()
        status, error = self.finish(process)
        self.assertEqual(status, 0, error)
        self.assert_one_load_more(self.read_log(), b"N\x87oneX\x87two\x87three")

    def test_a_failed_write_then_gives_status_one_and_the_message(self):
        server = self.start_xvfb()
        process = self.x_window_run()
        self.make_unwritable(process)
        server.kill()
        status, error = self.finish(process)
        self.assertEqual(status, 1)
        self.assertTrue(error.endswith(error_text("I/O error 27")), error)
        self.assertEqual(self.read_log(), LOG)


class SessionManagement(Run):
    """Against a session manager speaking XSMP on libSM."""

    def setUp(self):
        super().setUp()
        self.start_xvfb()
        self.manager = subprocess.Popen([SESSION_MANAGER], env={"HOME": self.root},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.processes.append(self.manager)
        self.address = self.said().split(" ", 1)[1]

    def said(self):
        line = self.manager.stdout.readline().strip()
        self.assertTrue(line, "the session manager ended")
        return line

    def order(self, order):
        self.manager.stdin.write(order + "\n")
        self.manager.stdin.flush()

    def start_client(self):
        process = self.x_window_run(SESSION_MANAGER=self.address)
        self.assertEqual(self.said(), "registered")
        return process

    def test_save_writes_and_die_ends_without_another_write(self):
        process = self.start_client()
        self.order("save")
        self.assertEqual(self.said(), "save-done 1")
        self.assert_one_load_more(self.read_log())
        written = os.stat(self.log)
        self.order("die")
        status, error = self.finish(process)
        self.assertEqual((status, error), (0, ""))
        after = os.stat(self.log)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (written.st_ino, written.st_mtime_ns))

    def test_a_failed_write_shows_the_error_box_and_cancels_the_shutdown(self):
        process = self.start_client()
        self.make_unwritable(process)
        self.order("save")
        self.assertEqual(self.said(), "interact-request")
        self.x_close("Tallyvane")  # the error box's OK
        self.assertEqual(self.said(), "interact-done 1")
        self.assertEqual(self.said(), "save-done 0")
        self.assertEqual(self.read_log(), LOG)
        self.assertIsNone(process.poll())

    def test_a_shutdown_called_off_then_a_close_writes_again_with_one_entry(self):
        process = self.start_client()
        self.order("save")
        self.assertEqual(self.said(), "save-done 1")
        first = self.read_log()
        self.order("cancel")
        self.edit_first_message("Later")
        self.x_close("Confirm")
        wait_for(lambda: not self.x_mapped("Confirm"), "the confirmation gone")
        self.x_close(MAIN)
        status, error = self.finish(process)
        self.assertEqual((status, error), (0, ""))
        self.assert_one_load_more(first)
        self.assert_one_load_more(self.read_log(), b"N\x87oneLater\x87two\x87three")


class Wayland(Run):
    """Natively on Wayland, under weston's headless backend."""

    def setUp(self):
        super().setUp()
        self.control = os.path.join(self.runtime, "control")
        self.socket_name = "wayland-test"
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.socket_name,
             "--idle-time=0", "--modules=" + WESTON_CONTROL],
            env=self.env(TALLYVANE_WESTON_CONTROL=self.control), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.processes.append(weston)
        self.compositor = weston
        wait_for(lambda: os.path.exists(self.control) and
                 os.path.exists(os.path.join(self.runtime, self.socket_name)), "weston")

    def ask(self, order):
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.control)
            s.sendall(order.encode() + b"\n")
            return s.makefile(encoding="latin-1").read()

    def mapped(self, title):
        """(width, height) of the mapped window of that title, or None."""
        for line in self.ask("list").splitlines():
            mapped, size, name = (line.split(" ", 2) + [""])[:3]
            if mapped == "1" and name == title:
                return tuple(int(n) for n in size.split("x"))
        return None

    def close(self, title):
        wait_for(lambda: self.mapped(title), f'"{title}" mapped')
        self.assertEqual(self.ask("close " + title), "closed 1\n")

    def wayland_run(self, args=("/Q",)):
        # No X at all: the program must find the compositor by itself.
        return self.start(list(args), WAYLAND_DISPLAY=self.socket_name)

    def test_the_window_shows_and_a_close_through_the_compositor_writes(self):
        process = self.wayland_run()
        width, height = wait_for(lambda: self.mapped(MAIN), "the window")
        # The size of the window with the frame Qt draws around it.
        self.assertTrue(300 < width < 420 and 230 < height < 320, (width, height))
        self.close(MAIN)
        status, error = self.finish(process)
        self.assertEqual((status, error), (0, ""))
        self.assert_one_load_more(self.read_log())

    def test_a_broken_log_shows_the_error_box(self):
        self.put_log(b"abc\r\n")
        process = self.wayland_run()
        self.close("Tallyvane")  # the error box's OK
        self.close("MF")
        status, error = self.finish(process)
        self.assertEqual(status, 0, error)
        self.assertEqual(self.read_log(), b"abc\r\n")

    def test_the_compositor_ending_under_the_window_leaves_the_log_written(self):
        process = self.wayland_run()
        wait_for(lambda: self.mapped(MAIN), "the window")
        self.compositor.kill()
        status, error = self.finish(process)
        self.assertEqual(status, 0, error)
        self.assert_one_load_more(self.read_log())


class HostileDisplays(Run):
    """Displays that never answer, or show no one anything: the error on
    standard error within two seconds, never an abort."""

    def test_each_gives_the_error_on_standard_error_within_two_seconds(self):
        # A local X socket that accepts and never answers (a tunnel that died).
        silent = socket.socket(socket.AF_UNIX)
        silent.bind("\0/tmp/.X11-unix/X%d" % (os.getpid() % 30000 + 20000))
        silent.listen(8)
        silent_display = ":%d" % (os.getpid() % 30000 + 20000)
        # A TCP display whose SYNs are dropped: a listener with a full queue.
        dropping = socket.socket()
        dropping.bind(("127.0.0.1", 0))
        dropping.listen(0)
        fillers = []
        for _ in range(3):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex(dropping.getsockname())
            fillers.append(filler)
        port = dropping.getsockname()[1]
        tcp_display = "127.0.0.1:%d" % (port - 6000)
        self.assertGreaterEqual(port, 6000)
        cases = [
            ("silent local socket", {"DISPLAY": silent_display}),
            ("TCP display dropping packets", {"DISPLAY": tcp_display}),
            ("offscreen", {"QT_QPA_PLATFORM": "offscreen"}),
            ("minimal", {"QT_QPA_PLATFORM": "minimal"}),
            ("linuxfb without a framebuffer",
             {"QT_QPA_PLATFORM": "linuxfb:fb=" + os.path.join(self.root, "no-fb")}),
        ]
        try:
            for name, env in cases:
                for args, log, message in (
                        (["/Q"], LOG, "No display to show the window on"),
                        ([], b"abc\r\n", "'abc' is not a valid integer value")):
                    with self.subTest(case=name, args=args):
                        self.put_log(log)
                        began = time.monotonic()
                        status, error = self.finish(self.start(args, **env))
                        took = time.monotonic() - began
                        self.assertEqual(status, 1, error)
                        self.assertTrue(error.endswith(error_text(message)), error)
                        self.assertLess(took, 2.0)
                        self.assertEqual(self.read_log(), log)
        finally:
            for s in [silent, dropping] + fillers:
                s.close()

    def test_a_platform_without_a_screen_creates_no_log(self):
        # The window's first read begins early only on displays that answered
        # the probe; here nothing may be created for a window never shown.
        shutil.rmtree(os.path.join(self.root, "data"))
        status, error = self.finish(self.start(
            ["/Q"], QT_QPA_PLATFORM="linuxfb:fb=" + os.path.join(self.root, "no-fb")))
        self.assertEqual(status, 1, error)
        self.assertTrue(error.endswith(error_text("No display to show the window on")), error)
        self.assertFalse(os.path.exists(os.path.join(self.root, "data")))

    def test_wayland_then_xcb_with_only_x_shows_the_window(self):
        self.start_xvfb()
        began = time.monotonic()
        process = self.start(["/Q"], DISPLAY=self.display, QT_QPA_PLATFORM="wayland;xcb")
        wait_for(lambda: self.x_mapped(MAIN) or process.poll() is not None, "the window")
        self.assertIsNone(process.poll(), process.stderr.read() if process.poll() else "")
        self.assertLess(time.monotonic() - began, 2.0)
        self.x_close(MAIN)
        self.assertEqual(self.finish(process), (0, ""))


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Silent runs at the same time, and a run held off by a lock from outside."""

import os
import signal
import subprocess
import time
import unittest

import logtools

# The format "N" makes each entry its run's load number, so the entries show
# that every run counted once and in the order it wrote.
COUNTING_LOG = b"100\r\nN\x87a\x87b\x87c\r\n"


class RunsAtOnce(logtools.LogTestCase):
    def test_every_run_counts(self):
        # runs started at once, the log before them (None: none yet)
        for runs, before in ((16, COUNTING_LOG), (20, COUNTING_LOG), (20, None)):
            with self.subTest(runs=runs, log=before is not None):
                if before is None:
                    os.unlink(self.logs.log)
                else:
                    self.logs.write(before)
                processes = [self.logs.start() for _ in range(runs)]
                self.assertEqual([p.wait(timeout=60) for p in processes], [0] * runs)
                count, _, entries = logtools.parse_log(self.logs.read())
                start = 100 if before else 0
                self.assertEqual((count, len(entries)), (start + runs, runs))
                if before:
                    self.assertEqual(entries, [b"%d" % (start + 1 + i) for i in range(runs)])
                self.assertEqual(self.logs.others(), [])


class LockWait(logtools.LogTestCase):
    def hold_lock(self, seconds):
        """Holds the lock from a shell's flock(1) until `seconds` pass or the
        returned release is called."""
        holder = subprocess.Popen(["flock", "-x", self.logs.log, "sleep", str(seconds)],
                                  start_new_session=True)

        def release():
            if holder.poll() is None:
                os.killpg(holder.pid, signal.SIGKILL)
            holder.wait()

        self.addCleanup(release)
        while subprocess.run(["flock", "-n", self.logs.log, "true"]).returncode == 0:
            time.sleep(0.01)
        return release

    def opened_by(self, process, path):
        """True once `process` has `path` open."""
        target = os.path.realpath(path)
        fds = "/proc/%d/fd" % process.pid
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)) == target:
                    return True
            except FileNotFoundError:  # closed meanwhile
                pass
        return False

    def test_run_waits_for_the_lock_and_counts_once_it_is_released(self):
        self.logs.write(COUNTING_LOG)
        release = self.hold_lock(60)
        run = subprocess.Popen([logtools.PROGRAM], env=self.logs.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(run.kill)
        while not self.opened_by(run, self.logs.log):
            self.assertIsNone(run.poll(), "the run ended without waiting for the lock")
            time.sleep(0.01)
        # Opened and waiting: nothing written while the lock is held elsewhere.
        self.assertIsNone(run.poll())
        self.assertUnchanged(COUNTING_LOG)
        release()
        out, err = run.communicate(timeout=60)
        self.assertEqual((run.returncode, out, err), (0, b"", b""))
        self.assertTrue(logtools.one_load_more(COUNTING_LOG, self.logs.read()))

    def test_run_gives_up_on_a_long_lock(self):
        self.logs.write(COUNTING_LOG)
        release = self.hold_lock(60)
        start = time.monotonic()
        result = self.logs.run()
        waited = time.monotonic() - start
        self.assertRunFails(result, "I/O error 11")
        self.assertTrue(8 <= waited <= 20, "gave up after %.1f s" % waited)
        self.assertUnchanged(COUNTING_LOG)
        release()
        self.assertRunOk(self.logs.run())


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Silent runs killed with SIGKILL at random moments: after every kill the
log is the old file or the old file with exactly one load more, and the next
run succeeds on it and clears what the killed run left beside the log."""

import os
import random
import signal
import statistics
import sys
import time
import unittest

import logtools

KILLS = int(os.environ.get("TALLYVANE_KILLS", "200"))


class KillLoop(logtools.LogTestCase):
    def test_runs_killed_at_random_moments(self):
        seed = int(os.environ.get("TALLYVANE_SEED", str(random.randrange(1 << 30))))
        rng = random.Random(seed)
        log = logtools.sample_log(100_000)  # about 4 MB
        self.logs.write(log)
        durations = []
        for _ in range(5):
            start = time.monotonic()
            self.assertRunOk(self.logs.run())
            durations.append(time.monotonic() - start)
        run_time = statistics.median(durations)
        log = self.logs.read()

        outcomes = {"old": 0, "new": 0, "left files": 0}
        for kill in range(KILLS):
            with self.subTest(kill=kill, seed=seed):
                process = self.logs.start()
                time.sleep(rng.uniform(0, run_time * 1.2))
                process.send_signal(signal.SIGKILL)
                process.wait()
                after = self.logs.read()
                if after == log:
                    outcomes["old"] += 1
                else:
                    self.assertTrue(logtools.one_load_more(log, after),
                                    "kill %d left a log that is neither" % kill)
                    outcomes["new"] += 1
                if self.logs.leftovers():
                    outcomes["left files"] += 1
                self.assertRunOk(self.logs.run())
                log, before = self.logs.read(), after
                self.assertTrue(logtools.one_load_more(before, log))
                self.assertEqual(self.logs.others(), [])
        print("runs killed: %d (old file %d, new file %d, %d left files that the "
              "next run removed); median run %.1f ms; seed %d"
              % (KILLS, outcomes["old"], outcomes["new"], outcomes["left files"],
                 run_time * 1000, seed), file=sys.stderr)


class Leftovers(logtools.LogTestCase):
    def test_later_run_removes_what_killed_runs_left(self):
        self.logs.write(logtools.DEFAULT_LOG)
        # name -> (age in seconds, whether a run removes it); a creation file
        # may belong to a run that is still creating the log, unless it is old.
        names = {
            ".TVLogFile.Txt.tmp-a1B2c3": (0, True),
            ".TVLogFile.Txt.old-a1B2c3": (0, True),
            ".TVLogFile.Txt.new-x9Y8z7": (0, False),
            ".TVLogFile.Txt.new-q5W6e7": (3600, True),
            ".TVLogFile.Txt.tmp-toolong1": (0, False),
            "notes.txt": (0, False),
        }
        for name, (age, _) in names.items():
            path = os.path.join(self.logs.folder, name)
            with open(path, "wb") as f:
                f.write(b"partial")
            os.utime(path, (time.time() - age, time.time() - age))
        self.assertRunOk(self.logs.run())
        kept = sorted(n for n, (_, removed) in names.items() if not removed)
        self.assertEqual(self.logs.others(), kept)


if __name__ == "__main__":
    unittest.main()

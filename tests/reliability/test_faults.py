# SPDX-License-Identifier: MIT
"""Each file step of a silent run made to fail. A step before the rename must
make the run say so on standard error with status 1 and leave the log byte
for byte as it was; once the new log is renamed into place the write has
happened, and a later step either puts the old log back and says so, or
does not fail the run at all. No file is ever left beside the log."""

import os
import re
import resource
import subprocess
import sys
import unittest

import logtools

SYSCALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+)")

# What a silent run whose step failed must leave: the old log and an error
# ("refused"), or the new log and no error ("written").
REFUSED, WRITTEN = "refused", "written"

# step name -> (syscall, test on the traced call's arguments and what came
# before, outcome); a step is the first call of its syscall in a clean trace
# that passes its test. "side" is the descriptor of the file written beside
# the log, "log" that of the old log.
WRITE_STEPS = {
    "open of the log": ("openat", lambda a, s: "TVLogFile.Txt\", O_RDONLY" in a, REFUSED),
    "open of the temporary file": ("openat", lambda a, s: ".tmp-" in a and "O_CREAT" in a, REFUSED),
    "write": ("writev", lambda a, s: a.split(",")[0] == s.get("side"), REFUSED),
    "copy of the entries": ("copy_file_range", lambda a, s: True, REFUSED),
    "fsync of the file": ("fsync", lambda a, s: a == s.get("side"), REFUSED),
    "close of the file": ("close", lambda a, s: a == s.get("side"), REFUSED),
    "rename": ("rename", lambda a, s: True, REFUSED),
    # The folder is opened once, before anything is made, to be looked at,
    # listed and flushed. One that cannot be opened is looked at by its path,
    # not tidied, and made durable through its file system.
    "open of the folder": ("openat", lambda a, s: "O_DIRECTORY" in a, WRITTEN),
    # The old log is put back.
    "fsync of the folder": ("fsync", lambda a, s: "moved" in s, REFUSED),
    # The old log given up once the new one is durable: no failure of the write.
    "close of the old log": ("close", lambda a, s: "moved" in s and a == s.get("log"), WRITTEN),
}
# The same for the creation of a missing log, which is linked into place.
CREATE_STEPS = {
    "open of the new file": ("openat", lambda a, s: ".new-" in a and "O_CREAT" in a, REFUSED),
    "write": ("writev", lambda a, s: a.split(",")[0] == s.get("side"), REFUSED),
    "fsync of the file": ("fsync", lambda a, s: a == s.get("side"), REFUSED),
    "close of the file": ("close", lambda a, s: a == s.get("side"), REFUSED),
    "link": ("link", lambda a, s: ".new-" in a, REFUSED),
    "fsync of the folder": ("fsync", lambda a, s: "moved" in s, REFUSED),
}
TRACED = "trace=openat,writev,copy_file_range,fsync,close,rename,link,newfstatat"
ERRORS = {"EIO": 5, "ENOSPC": 28}


def locate_steps(trace_lines, steps):
    """For each step, which call of its syscall (counted from 1) it is."""
    seen, state, found = {}, {}, {}
    for line in trace_lines:
        match = SYSCALL.match(line)
        if not match:
            continue
        name, args, result = match.groups()
        seen[name] = seen.get(name, 0) + 1
        for step, (syscall, test, _) in steps.items():
            if step not in found and syscall == name and test(args, state):
                found[step] = seen[name]
        if name == "openat" and "O_CREAT" in args and "side" not in state:
            state["side"] = result
        if name == "openat" and 'TVLogFile.Txt", O_RDONLY' in args and "log" not in state:
            state["log"] = result
        if name in ("rename", "link"):
            state["moved"] = True
    return found


class FaultInjection(logtools.LogTestCase):
    def setUp(self):
        super().setUp()
        self.before = logtools.sample_log(2000)
        self.logs.write(self.before)

    def locate(self, steps):
        trace = os.path.join(self.root, "trace")
        self.assertRunOk(self.logs.run(prefix=("strace", "-qq", "-o", trace, "-e", TRACED)))
        with open(trace) as f:
            calls = locate_steps(f.readlines(), steps)
        self.assertEqual(sorted(calls), sorted(steps), "steps not found in the trace")
        return calls

    def run_injected(self, *injections):
        """A silent run with each (syscall, error, which call) failing."""
        prefix = ["strace", "-qq", "-o", "/dev/null",
                  "-e", "trace=" + ",".join(sorted({i[0] for i in injections}))]
        for syscall, error, when in injections:
            prefix += ["-e", "inject=%s:error=%s:when=%d" % (syscall, error, when)]
        return self.logs.run(prefix=prefix)

    def each_fault(self, steps, calls, prepare, check):
        """Runs the program once per step and error, the step failing, and
        checks each run with check(step, outcome, error's code, run)."""
        injected = 0
        for step, (syscall, _, outcome) in steps.items():
            for error, code in ERRORS.items():
                with self.subTest(step=step, error=error):
                    prepare()
                    check(step, outcome, code, self.run_injected((syscall, error, calls[step])))
                    injected += 1
        return injected

    def assertWritten(self, result):
        """The run counted once, said nothing, and left nothing beside the log."""
        self.assertRunOk(result)
        self.assertTrue(logtools.one_load_more(self.before, self.logs.read()))
        self.assertEqual(self.logs.others(), [])

    def test_each_write_step_failing(self):
        def check(_, outcome, code, result):
            if outcome == WRITTEN:
                self.assertWritten(result)
            else:
                self.assertRunFails(result, "I/O error %d" % code)
                self.assertUnchanged(self.before)

        calls = self.locate(WRITE_STEPS)
        injected = self.each_fault(WRITE_STEPS, calls, lambda: self.logs.write(self.before), check)
        print("write faults injected: %d" % injected, file=sys.stderr)

    def test_folder_that_cannot_be_opened_nor_its_file_system_flushed(self):
        # The new log is in place but cannot be made durable: the old one is
        # put back and the run says so.
        calls = self.locate(WRITE_STEPS)
        for error, code in ERRORS.items():
            with self.subTest(error=error):
                self.logs.write(self.before)
                result = self.run_injected(
                    ("openat", "EACCES", calls["open of the folder"]), ("syncfs", error, 1))
                self.assertRunFails(result, "I/O error %d" % code)
                self.assertUnchanged(self.before)

    def test_each_creation_step_failing(self):
        def remove_log():
            if os.path.lexists(self.logs.log):
                os.unlink(self.logs.log)

        def check(step, _, code, result):
            self.assertRunFails(result, "I/O error %d" % code)
            # Once linked into place the log is whole; a failed flush of the
            # folder after that may leave it, never a part of it.
            if step == "fsync of the folder":
                self.assertEqual(self.logs.read(), logtools.DEFAULT_LOG)
            else:
                self.assertFalse(os.path.lexists(self.logs.log))
            self.assertEqual(self.logs.others(), [])

        remove_log()
        calls = self.locate(CREATE_STEPS)
        injected = self.each_fault(CREATE_STEPS, calls, remove_log, check)
        print("creation faults injected: %d" % injected, file=sys.stderr)

    def test_a_file_system_that_refuses_the_kernel_copy(self):
        # The entries then go through a small buffer; a fault there is
        # reported as any other write's.
        for error in ("EXDEV", "EOPNOTSUPP", "ENOSYS", "EINVAL"):
            with self.subTest(error=error):
                self.logs.write(self.before)
                refuse = "inject=copy_file_range:error=" + error
                self.assertRunOk(self.logs.run(prefix=(
                    "strace", "-qq", "-o", "/dev/null", "-e", "trace=copy_file_range",
                    "-e", refuse)))
                self.assertTrue(logtools.one_load_more(self.before, self.logs.read()))
                self.assertEqual(self.logs.others(), [])
        self.logs.write(self.before)
        result = self.logs.run(prefix=(
            "strace", "-qq", "-o", "/dev/null", "-e", "trace=copy_file_range,writev",
            "-e", "inject=copy_file_range:error=EXDEV", "-e", "inject=writev:error=ENOSPC:when=2"))
        self.assertRunFails(result, "I/O error 28")
        self.assertUnchanged(self.before)

    def test_file_size_limit(self):
        # The limit leaves room for the old log but not for one more line.
        limit = len(self.before) + 8

        def limit_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        self.assertRunFails(self.logs.run(preexec_fn=limit_size), "I/O error 27")
        self.assertUnchanged(self.before)
        self.assertRunOk(self.logs.run())
        self.assertTrue(logtools.one_load_more(self.before, self.logs.read()))

    def test_full_file_system(self):
        # A tmpfs just big enough for the old log: the new one cannot fit.
        size = (len(self.before) // 4096 + 2) * 4096
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=%d,mode=0700" % size, "tallyvane-full",
             self.logs.folder], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: %s" % mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", self.logs.folder])
        self.logs.write(self.before)
        self.assertRunFails(self.logs.run(), "I/O error 28")
        self.assertUnchanged(self.before)


if __name__ == "__main__":
    unittest.main()

"""Each file step of a silent run made to fail: the run must say so on
standard error with status 1, leave the log byte for byte as it was and
leave no file beside it."""

import os
import re
import resource
import subprocess
import sys
import unittest

import logtools

SYSCALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+)")

# step name -> (syscall, test on the traced call's arguments, state); a step
# is found in a clean trace as the first call that passes its test.
STEPS = {
    "open of the log": ("openat", lambda a, s: a.endswith('TVLogFile.Txt", O_RDONLY|O_NOCTTY|O_CLOEXEC')),
    "open of the temporary file": ("openat", lambda a, s: ".tmp-" in a and "O_CREAT" in a),
    "write": ("writev", lambda a, s: a.split(",")[0] == s.get("temp")),
    "fsync of the file": ("fsync", lambda a, s: a == s.get("temp")),
    "close of the file": ("close", lambda a, s: a == s.get("temp")),
    "rename": ("rename", lambda a, s: True),
    "open of the folder": ("openat", lambda a, s: "renamed" in s and "O_DIRECTORY" in a),
    "fsync of the folder": ("fsync", lambda a, s: "renamed" in s),
}
ERRORS = {"EIO": 5, "ENOSPC": 28}


def locate_steps(trace_lines):
    """For each step, which call of its syscall (counted from 1) it is."""
    seen, state, found = {}, {}, {}
    for line in trace_lines:
        match = SYSCALL.match(line)
        if not match:
            continue
        name, args, result = match.groups()
        seen[name] = seen.get(name, 0) + 1
        for step, (syscall, test) in STEPS.items():
            if step not in found and syscall == name and test(args, state):
                found[step] = seen[name]
        if name == "openat" and ".tmp-" in args and "O_CREAT" in args:
            state["temp"] = result
        if name == "rename":
            state["renamed"] = True
    return found


class FaultInjection(logtools.LogTestCase):
    def setUp(self):
        super().setUp()
        self.before = logtools.sample_log(2000)
        self.logs.write(self.before)

    def test_each_step_failing(self):
        trace = os.path.join(self.root, "trace")
        self.assertRunOk(self.logs.run(prefix=(
            "strace", "-qq", "-o", trace, "-e", "trace=openat,writev,fsync,close,rename")))
        with open(trace) as f:
            calls = locate_steps(f.readlines())
        self.assertEqual(sorted(calls), sorted(STEPS), "steps not found in the trace")
        injected = 0
        for step, (syscall, _) in STEPS.items():
            for error, code in ERRORS.items():
                with self.subTest(step=step, error=error):
                    self.logs.write(self.before)
                    inject = "%s:error=%s:when=%d" % (syscall, error, calls[step])
                    result = self.logs.run(prefix=(
                        "strace", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                        "-e", "inject=" + inject))
                    self.assertRunFails(result, "I/O error %d" % code)
                    self.assertUnchanged(self.before)
                    injected += 1
        print("faults injected: %d" % injected, file=sys.stderr)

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

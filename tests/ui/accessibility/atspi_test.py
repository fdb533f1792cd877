#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The window as a screen reader meets it, over AT-SPI.

  atspi_test.py PROGRAM

Starts Xvfb with openbox, a private D-Bus session bus (which starts the accessibility bus
and its registry when asked), and the program with "/Q" over a log of a
thousand entries. Then walks the window's accessible tree with pyatspi:
names and roles of every control, the count, lines of the log view read
through its text interface, its caret, selection and visible range, the
splitter's value, and a message edited by typing into it.

Every wait is for an event (a descriptor, a bus signal); the deadlines only
bound a hang.
"""

import os
import signal
import subprocess
import sys
import tempfile

DEADLINE_SECONDS = 60
ENTRIES = 1000


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def entry_text(number):
    # A TAB inside, as the default format writes; the numbers tell lines apart.
    return f"05/03/24\t14:07:{number % 60:02d} entry {number}"


def write_log(path):
    lines = [b"999", b"DtT\x87Part1\x87Part2\x87Part3"]
    lines += [entry_text(n).encode("ascii") for n in range(1, ENTRIES + 1)]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def read_line_from(fd):
    """Reads one line from a pipe the child writes once it is ready."""
    data = b""
    with os.fdopen(fd, "rb", buffering=0) as pipe:
        while not data.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            data += chunk
    return data.decode().strip()


def start_ready(command, env):
    """Starts a server that writes one line to a descriptor when it is ready."""
    read_end, write_end = os.pipe()
    args = [a.replace("{fd}", str(write_end)) for a in command]
    process = subprocess.Popen(args, env=env, pass_fds=(write_end,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    line = read_line_from(read_end)
    if not line:
        fail(f"{command[0]} ended before it was ready (status {process.poll()})")
    return process, line


def start_window_manager(env):
    """Starts openbox and waits until it announces itself on the root window.
    xprop prints the root window's properties again at each change."""
    spy = subprocess.Popen(["stdbuf", "-oL", "xprop", "-root", "-spy"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for line in spy.stdout:
            if line.startswith("_NET_SUPPORTING_WM_CHECK(WINDOW)"):
                break
        else:
            fail(f"openbox never took the screen (status {manager.poll()})")
    finally:
        stop(spy)
        spy.stdout.close()
    return manager


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Walker:
    """pyatspi, driven by the bus's own signals."""

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.GLib = GLib
        self.collected = {}

    def wait_for(self, condition, events, what):
        """Runs the event loop until `condition()` holds, checking it at the
        start and after each of `events`."""
        registry = self.pyatspi.Registry
        result = {}

        def check(*_):
            try:
                value = condition()
            except Exception:  # an object that went away meanwhile
                value = None
            if value:
                result["value"] = value
                registry.stop()

        def timeout():
            registry.stop()
            return False

        registry.registerEventListener(check, *events)
        self.GLib.idle_add(lambda: check() or False)
        source = self.GLib.timeout_add_seconds(DEADLINE_SECONDS, timeout)
        registry.start()
        self.GLib.source_remove(source) if "value" in result else None
        registry.deregisterEventListener(check, *events)
        if "value" not in result:
            fail(f"no {what} within {DEADLINE_SECONDS} s")
        return result["value"]

    def collect(self, event_name):
        """Keeps every `event_name` event from now on. Listeners are set up
        before the program starts, so it knows of them from its first event."""
        events = []
        self.pyatspi.Registry.registerEventListener(events.append, event_name)
        self.collected[event_name] = events

    def wait_for_event(self, action, event_name, matches, what):
        """Runs `action`, then the event loop until a collected `event_name`
        event for which `matches(event)` holds has arrived."""
        events = self.collected[event_name]
        del events[:]
        action()
        self.wait_for(lambda: any(matches(e) for e in events), [event_name], what)

    def find_window(self, pid):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.get_process_id() != pid:
                continue
            for window in app:
                if (window is not None and window.name == "Tallyvane v1.1" and
                        window.getState().contains(self.pyatspi.STATE_SHOWING) and
                        window.childCount > 0):
                    return window
        return None


def describe(accessible):
    return (accessible.getRoleName(), accessible.name)


def check_tree(window):
    # The tree a screen reader walks: every shown control, named and with its
    # role, in the layout's order; the two hidden buttons are not in it.
    expected = [
        ("label", "Number of loads:", []),
        ("text", "Number of loads:", []),
        ("panel", "Log and settings", [
            ("separator", "Splitter", []),
            ("panel", "Settings", [
                ("label", "Message 1", []),
                ("label", "Message 2", []),
                ("label", "Message 3", []),
                ("label", "String format", []),
                ("label", "String format options:", []),
                ("text", "Message 1", []),
                ("text", "Message 2", []),
                ("text", "String format options:", None),
                ("text", "Message 3", []),
                ("text", "String format", []),
            ]),
            ("text", "Log", []),
        ]),
        ("push button", "Print", []),
        ("list", "Log entries", None),
        ("push button", "Copy", []),
    ]
    if describe(window) != ("frame", "Tallyvane v1.1"):
        fail(f"window: {describe(window)}")

    def compare(parent, rows, path):
        children = [parent.getChildAtIndex(i) for i in range(parent.childCount)]
        seen = [describe(c) for c in children]
        if seen != [(role, name) for role, name, _ in rows]:
            fail(f"children of {path}:\n  seen     {seen}\n  expected {[(r, n) for r, n, _ in rows]}")
        for child, (role, name, below) in zip(children, rows):
            if below is not None:  # None: the control's own parts, not looked at
                compare(child, below, f"{path} / {name}")

    compare(window, expected, "window")


def find(parent, role, name):
    for child in parent:
        if describe(child) == (role, name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def whole_text(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def main():
    program = sys.argv[1]
    root = tempfile.mkdtemp(prefix="tallyvane-atspi-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    os.chmod(runtime, 0o700)
    home = os.path.join(root, "home")
    os.mkdir(home)
    data = os.path.join(root, "data")
    write_log(os.path.join(data, "tallyvane", "TVLogFile.Txt"))
    base_env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime,
                "LC_ALL": "C", "NO_AT_BRIDGE": "0"}

    processes = []
    try:
        xvfb, display = start_ready(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            base_env)
        processes.append(xvfb)
        env = dict(base_env, DISPLAY=":" + display)
        # A real window manager gives the window the focus, as on a desktop.
        processes.append(start_window_manager(env))
        # The session bus starts the accessibility bus launcher on demand; it
        # inherits this environment, so its sockets are in the private runtime.
        bus, address = start_ready(
            ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"], env)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.clear()
        os.environ.update(env)

        walker = Walker()
        walker.collect("object:text-caret-moved")
        program_env = dict(env, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                program_env[name] = os.environ[name]
        app = subprocess.Popen([program, "/Q"], env=program_env)
        processes.append(app)

        window = walker.wait_for(
            lambda: walker.find_window(app.pid),
            ["window:", "object:children-changed", "object:state-changed:showing"],
            "accessible window of the program")
        check_tree(window)
        check_reading(walker, window)
        print("PASS", flush=True)
    finally:
        for process in reversed(processes):
            stop(process)


def check_reading(walker, window):
    pyatspi = walker.pyatspi
    count = find(window, "text", "Number of loads:")
    if whole_text(count) != "1000":
        fail(f"count reads {whole_text(count)!r}")

    log = find(window, "text", "Log")
    state = log.getState()
    for wanted, label in ((pyatspi.STATE_MULTI_LINE, "multi-line"),
                          (pyatspi.STATE_FOCUSABLE, "focusable")):
        if not state.contains(wanted):
            fail(f"log view is not {label}: {[pyatspi.stateToString(s) for s in state.getStates()]}")
    if state.contains(pyatspi.STATE_EDITABLE):
        fail("log view is editable")
    text = log.queryText()
    lines = [entry_text(n) + "\n" for n in range(1, ENTRIES + 1)]
    if text.characterCount != sum(len(line) for line in lines):
        fail(f"log view holds {text.characterCount} characters")
    first, start, end = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
    if (first, start, end) != (lines[0], 0, len(lines[0])):
        fail(f"line 1 reads {(first, start, end)!r}")
    second, start, end = text.getTextAtOffset(end, pyatspi.TEXT_BOUNDARY_LINE_START)
    if (second, start) != (lines[1], len(lines[0])):
        fail(f"line 2 reads {(second, start)!r}")
    last, start, end = text.getTextAtOffset(text.characterCount - 1,
                                            pyatspi.TEXT_BOUNDARY_LINE_START)
    if (last, end) != (lines[-1], text.characterCount):
        fail(f"the last line reads {(last, end)!r}")
    if text.getText(start, start + 5) != lines[-1][:5]:
        fail("a range of the last line reads otherwise")

    # The caret and the selection, set as a screen reader's review would.
    if text.caretOffset != 0 or text.getNSelections() != 0:
        fail(f"log view starts with caret {text.caretOffset}, {text.getNSelections()} selections")
    text.setSelection(0, len(lines[0]), len(lines[0]) + len(lines[1]))
    if text.getNSelections() != 1 or text.getSelection(0) != (len(lines[0]), len(lines[0]) + len(lines[1])):
        fail(f"selection reads {text.getSelection(0)!r}")
    walker.wait_for_event(lambda: text.setCaretOffset(start), "object:text-caret-moved",
                          lambda event: event.source.name == "Log" and event.detail1 == start,
                          "caret-moved event from the log view")
    if text.caretOffset != start:
        fail(f"the caret went to {text.caretOffset}, not {start}")

    # The visible range: the last line, where the caret went, is in view, and
    # the view's top left corner holds the first line shown.
    extents = log.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    top_left = text.getOffsetAtPoint(extents.x + 3, extents.y + 3, pyatspi.DESKTOP_COORDS)
    shown, _, _ = text.getTextAtOffset(top_left, pyatspi.TEXT_BOUNDARY_LINE_START)
    if shown not in lines or lines.index(shown) <= 0:
        fail(f"after the caret went to the end, the top line is {shown!r}")
    x, y, width, height = text.getCharacterExtents(start, pyatspi.DESKTOP_COORDS)
    if not (extents.y <= y and y + height <= extents.y + extents.height and width > 0):
        fail(f"the last line lies at {(x, y, width, height)} outside the view {extents}")

    # The splitter's value is the log view's width; setting it uncovers the
    # settings panel, and the editors are then in view.
    splitter = find(window, "separator", "Splitter")
    value = splitter.queryValue()
    # At start the log view is wider than a drag can make it again.
    if not (value.minimumValue == 5 and value.currentValue == extents.width and
            5 < value.maximumValue < value.currentValue):
        fail(f"splitter value {value.currentValue} in [{value.minimumValue}, {value.maximumValue}]"
             f", log view {extents.width} wide")
    value.currentValue = 5
    mess1 = find(window, "text", "Message 1")
    walker.wait_for(lambda: log.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width == 5,
                    ["object:property-change", "object:bounds-changed", "object:state-changed"],
                    "narrower log view after the splitter's value was set")

    # A message edited by typing into it, then read back.
    mess1.queryComponent().grabFocus()
    walker.wait_for(lambda: mess1.getState().contains(pyatspi.STATE_FOCUSED),
                    ["object:state-changed:focused", "focus:"], "focus in Message 1")
    mess1_text = mess1.queryText()
    mess1_text.setCaretOffset(mess1_text.characterCount)
    pyatspi.Registry.generateKeyboardEvent(0, " edited", pyatspi.KEY_STRING)
    walker.wait_for(lambda: whole_text(mess1) == "Part1 edited",
                    ["object:text-changed"], "typed text in Message 1")


if __name__ == "__main__":
    main()

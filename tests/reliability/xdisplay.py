# SPDX-License-Identifier: MIT
"""A private X server (Xvfb) for whole-process runs of the window, and a
client on it that finds the program's windows by title and closes them as a
window manager's close box does: with a WM_DELETE_WINDOW message."""

import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import tempfile
import time

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROPERTY_CHANGE_MASK = 1 << 22
CLIENT_MESSAGE = 33
IS_VIEWABLE = 2


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


class WindowAttributes(ctypes.Structure):
    # Only map_state is read; the rest keeps the layout of XWindowAttributes.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", Window),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = Window
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XInternAtom.restype = Atom
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                               ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                               ctypes.POINTER(ctypes.c_uint)]
    lib.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
        ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                         ctypes.POINTER(WindowAttributes)]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    lib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XPending.argtypes = [ctypes.c_void_p]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    # A window that vanishes between the listing and a query is no error here.
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    lib.XSetErrorHandler(handler)
    lib._keep_handler = handler
    return lib


class XDisplay:
    """Xvfb on a free display number, for the life of a `with` block."""

    def __init__(self):
        if shutil.which("Xvfb") is None:
            raise unittest_skip("Xvfb is not installed")
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()  # written once the server accepts clients
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.runtime = tempfile.mkdtemp(prefix="tallyvane-xdg-")
        os.chmod(self.runtime, 0o700)
        self.x = _xlib()
        self.display = self.x.XOpenDisplay(self.name.encode())
        self.root = self.x.XDefaultRootWindow(self.display)
        self.x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.net_wm_name = self.x.XInternAtom(self.display, b"_NET_WM_NAME", 0)
        self.wm_name = self.x.XInternAtom(self.display, b"WM_NAME", 0)
        self.wm_protocols = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.wm_delete = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.x.XCloseDisplay(self.display)
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def env(self, base):
        """`base` with this display as the only one, and a private runtime folder."""
        env = {k: v for k, v in base.items()
               if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(DISPLAY=self.name, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=self.runtime)
        return env

    def _title(self, window):
        for atom in (self.net_wm_name, self.wm_name):
            actual, fmt = Atom(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            if self.x.XGetWindowProperty(self.display, window, atom, 0, 1024, 0, 0,
                                         ctypes.byref(actual), ctypes.byref(fmt),
                                         ctypes.byref(count), ctypes.byref(after),
                                         ctypes.byref(data)) != 0 or not data.value:
                continue
            title = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
            self.x.XFree(data)
            return title
        return None

    def shown_windows(self):
        """{title: window} of the viewable top-level windows."""
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root),
                                 ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(count)):
            return {}
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        shown = {}
        for window in windows:
            attributes = WindowAttributes()
            if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
                continue
            if attributes.map_state != IS_VIEWABLE:
                continue
            title = self._title(window)
            if title is not None:
                shown[title] = window
        return shown

    def wait_for(self, process, titles, limit=60):
        """Waits until a window with one of `titles` is shown (returns its
        title and window) or `process` ends (returns None). Woken by the
        server's map events; `limit` seconds only bound a run that hangs."""
        deadline = time.monotonic() + limit
        event = Event()
        while True:
            self.x.XSync(self.display, 0)
            for title, window in self.shown_windows().items():
                if title in titles:
                    return title, window
            if process.poll() is not None:
                return None
            if time.monotonic() > deadline:
                raise AssertionError("neither %r shown nor the program ended" % (titles,))
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
            # The program's exit sends no X event: look again at least every 0.1 s.
            select.select([self.x.XConnectionNumber(self.display)], [], [], 0.1)

    def close(self, window):
        """What a close box does: asks the window's client to close it."""
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.wm_protocols
        event.client.format = 32
        event.client.data[0] = self.wm_delete
        event.client.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)


def unittest_skip(reason):
    import unittest
    return unittest.SkipTest(reason)

"""The private X server and what a user does on it: windows found through xwininfo/xprop,
closed the way a window manager does, screenshots, and pointer drags through XTest."""
import ctypes
import json
import os
import random
import re
import subprocess
import sys
import time
from pathlib import Path

from .program import stop_process


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def display_accepts_clients(display):
    x11 = _xlib()
    dpy = x11.XOpenDisplay(display.encode())
    if dpy:
        x11.XCloseDisplay(dpy)
    return bool(dpy)


class Xvfb:
    """An X server on a display number drawn at random from a wide range. Not -displayfd:
    that takes the lowest free number, which a server of a parallel test may just have given
    up, and that server's late clean-up can then remove the new server's socket."""

    def __init__(self, width=1920, height=1080):
        rng = random.SystemRandom()
        for _ in range(20):
            number = rng.randrange(100, 30000)
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = f":{number}"
            deadline = time.monotonic() + 30
            while proc.poll() is None and time.monotonic() < deadline:
                # Answered, and by ours: a server that found the number taken has ended.
                if display_accepts_clients(display) and proc.poll() is None:
                    self.proc, self.display = proc, display
                    self.width, self.height = width, height
                    return
                time.sleep(0.05)
            # The number was taken (the server ended) or the server never answered.
            proc.kill()
            proc.wait()
        raise RuntimeError("Xvfb did not start")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def screenshot_root(display, path):
    """The whole X screen, as a user would see the window, into a PNG."""
    subprocess.run(["import", "-window", "root", str(path)], env=dict(os.environ, DISPLAY=display),
                   check=True, capture_output=True)


def x_tool(display, *argv):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(argv, env=env, capture_output=True, text=True, check=True).stdout


def program_windows(display, wm_class):
    """Top-level windows of `wm_class`: (id, width, height, x, y) from xwininfo."""
    out = x_tool(display, "xwininfo", "-root", "-children")
    found = []
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) .*\("' + re.escape(wm_class) +
                         r'" [^)]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)')
    for line in out.splitlines():
        m = pattern.match(line)
        if m:
            found.append((m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)),
                          int(m.group(5))))
    return found


def window_title(display, window_id):
    """WM_NAME as xprop prints it: `WM_NAME(STRING) = "text"`, or nothing after '=' when
    empty; None when the property is missing."""
    out = x_tool(display, "xprop", "-id", window_id, "WM_NAME").strip()
    m = re.match(r'WM_NAME\(\w+\) =\s*(.*)$', out)
    if not m:
        return None
    value = m.group(1)
    return json.loads(value) if value.startswith('"') else value


def window_pid(display, window_id):
    out = x_tool(display, "xprop", "-id", window_id, "_NET_WM_PID")
    m = re.search(r"= (\d+)", out)
    return int(m.group(1)) if m else None


def mapped_window_of(display, wm_class, pid=None):
    """The program's main window: the largest mapped (viewable) top-level window of the
    class, optionally of one process. GTK also maps small helper windows of the same class
    (a drag-and-drop proxy, for instance)."""
    best = None
    for wid, w, h, x, y in program_windows(display, wm_class):
        try:
            info = x_tool(display, "xwininfo", "-id", wid)
            if "IsViewable" not in info:
                continue
            if pid is not None and window_pid(display, wid) != pid:
                continue
        except subprocess.CalledProcessError:
            continue  # the window went away between the listing and the query

        if best is None or w * h > best[1] * best[2]:
            best = (wid, w, h, x, y)
    return best


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display, window_id):
    """Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _XEvent()
        msg = event.xclient
        msg.type = 33  # ClientMessage
        msg.window = int(window_id, 16)
        msg.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        msg.format = 32
        msg.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        msg.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, msg.window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def drag_with_pointer(display, start, end, steps=25, pause=0.04, button=1):
    """Presses `button` (X numbering: 1 left, 2 middle, 3 right) at `start`, moves to `end` in
    steps and releases, through the XTest extension: to the programs it looks like a user's
    drag."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")

    def move(x, y):
        xtst.XTestFakeMotionEvent(dpy, -1, int(x), int(y), 0)
        x11.XFlush(dpy)
        time.sleep(pause)

    try:
        move(*start)
        xtst.XTestFakeButtonEvent(dpy, button, 1, 0)
        x11.XFlush(dpy)
        time.sleep(pause)
        for i in range(1, steps + 1):
            move(start[0] + (end[0] - start[0]) * i / steps,
                 start[1] + (end[1] - start[1]) * i / steps)
        time.sleep(0.3)  # let the drop target answer the last position
        xtst.XTestFakeButtonEvent(dpy, button, 0, 0)
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def screen_shot(display, path):
    """The whole screen of `display` as a PNG, read from the X server."""
    subprocess.run(["import", "-display", display, "-window", "root", str(path)], check=True,
                   timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def drag_files_onto(display, env, paths, target):
    """Drags `paths` from a stand-in file manager (drag_source.py, at the screen's top-left
    corner) onto the screen point `target`, as a user's pointer would; returns once the drag
    has ended (the target has taken the data, or given up). Whether the drop arrived is for
    the caller to see."""
    script = Path(__file__).parent.parent / "drag_source.py"
    source = subprocess.Popen(
        [sys.executable, str(script)] + [str(p) for p in paths],
        env=env, stdout=subprocess.PIPE, text=True)
    try:
        if source.stdout.readline().strip() != "ready":
            raise RuntimeError("the drag source did not start")
        drag_with_pointer(display, (100, 100), target)
        # The source serves the files after the release and quits once its drag has ended.
        try:
            source.wait(10)
        except subprocess.TimeoutExpired:
            pass
    finally:
        stop_process(source)
        source.stdout.close()

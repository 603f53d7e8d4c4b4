"""Test harness for the real program: a private X server (Xvfb), WebKitWebDriver driving the
program's own window over plain WebDriver HTTP, and a few X11 helpers (window lookup through
xwininfo/xprop, closing a window the way a window manager does)."""
import argparse
import ctypes
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import unittest
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path


# The program as the tests meet it: its X window class, its local-storage key, the list's rows.
WM_CLASS = "quorv-desktop"
STORE_KEY = "quorv-desktop-store"
ROWS = "//ul[@aria-label='图片列表']/li"
ESCAPE = "\ue00c"  # WebDriver's key code of Escape


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def dialog_shown(driver):
    """Whether a dialog is in the page, asked in the page: an element list fetched while a
    dialog is leaving can go stale."""
    return driver.execute("return document.querySelector('[role=dialog]') !== null;")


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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ProgramOutput:
    """What a program under test writes to its standard error, read as it grows: the file it
    goes to (WebKitWebDriver hands the program it starts its own, so the driver's log).

    It holds the rule that the program prints no GLib, GTK, GDK or WebKit CRITICAL or WARNING:
    check() fails on any such line written since the last check, but for the lines the platform
    itself prints under Xvfb, each allowed with its reason."""

    # GLib's log format, with a domain ("(prog:12): Gtk-WARNING **: ...") or without one
    # ("** (prog:12): CRITICAL **: ..."); GTK, GDK and WebKit all log through GLib.
    COMPLAINT = re.compile(r"(?:^|[\s)])(?:[A-Za-z][\w-]*-)?(?:CRITICAL|WARNING) \*\*: ")
    # (pattern, reason) of each line the platform prints whatever the program does.
    ALLOWED = ()

    def __init__(self, path):
        self.path = Path(path)
        self.checked = 0  # bytes already checked

    def _read(self, start):
        try:
            with open(self.path, "rb") as f:
                f.seek(start)
                return f.read()
        except FileNotFoundError:
            return b""

    def lines(self, since=0):
        """The lines written from byte `since` on."""
        return self._read(since).decode(errors="replace").splitlines()

    def size(self):
        """Where the next line will start, for lines(since=...) and wait_for_line."""
        try:
            return self.path.stat().st_size
        except FileNotFoundError:
            return 0

    def wait_for_line(self, part, since, timeout=10):
        """The first line holding `part` written from byte `since` on, once there is one."""
        return wait_until(lambda: next((l for l in self.lines(since) if part in l), None),
                          timeout, f"{part!r} in {self.path.name}")

    @classmethod
    def complaints(cls, text):
        return [line for line in text.splitlines() if cls.COMPLAINT.search(line)
                and not any(re.search(pattern, line) for pattern, _ in cls.ALLOWED)]

    def check(self, final=False):
        """Fails with the complaints among the lines written since the last check; a line
        still being written waits for the next check, unless `final` (the program has ended)."""
        data = self._read(self.checked)
        if not final:
            data = data[:data.rfind(b"\n") + 1]
        self.checked += len(data)
        found = self.complaints(data.decode(errors="replace"))
        if found:
            raise AssertionError(f"the program printed {len(found)} GLib/GTK/WebKit complaints "
                                 f"({self.path.name}):\n" + "\n".join(found[:12]))


class WebDriverError(Exception):
    pass


class WebDriver:
    """The few WebDriver commands the tests need, over urllib."""

    def __init__(self, env, log_path, args=()):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.log = open(log_path, "wb")
        self.program_output = ProgramOutput(log_path)
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", *args], env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(self._ready, 20, "WebKitWebDriver")
        self.session = None

    def _ready(self):
        try:
            return self._request("GET", "/status").get("ready", False)
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            detail = e.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: {e.code} {detail}") from None

    def start_session(self, binary, args):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": list(args)}}}}
        value = self._request("POST", "/session", caps, timeout=90)
        self.session = value["sessionId"]
        self.cmd("POST", "/timeouts", {"script": 30000, "pageLoad": 30000})

    def cmd(self, method, path, body=None):
        return self._request(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, body, *args):
        """Runs `body` (an async function body) in the page; returns its value or raises with
        the rejection text."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async (...args) => {" + body + "})(...Array.from(arguments).slice(0, -1))"
                  ".then(v => done({ok: true, v}), e => done({ok: false, e: String(e)}));")
        out = self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})
        if not out["ok"]:
            raise PageRejection(out["e"])
        return out["v"]

    def navigate(self, url):
        self.cmd("POST", "/url", {"url": url})

    # --- elements, as a user finds them --------------------------------------------------------

    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

    def find_all(self, xpath):
        found = self.cmd("POST", "/elements", {"using": "xpath", "value": xpath})
        return [e[self.ELEMENT] for e in found]

    def find(self, xpath, timeout=10):
        """The first element matching `xpath`, waiting up to `timeout` seconds for it."""
        return wait_until(lambda: (self.find_all(xpath) or [None])[0], timeout, xpath)

    def click(self, xpath, timeout=10):
        element = self.find(xpath, timeout)
        self.cmd("POST", f"/element/{element}/click", {})
        return element

    def type_into(self, element, text):
        self.cmd("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self.cmd("GET", f"/element/{element}/text")

    def attribute(self, element, name):
        return self.cmd("GET", f"/element/{element}/attribute/{name}")

    def actions(self, *sources):
        """Runs WebDriver input actions (pointer, key and wheel sources), then releases them."""
        self.cmd("POST", "/actions", {"actions": list(sources)})
        self.cmd("DELETE", "/actions")

    def keys(self, *keys):
        """Presses and releases each key in turn (WebDriver key values, e.g. "\ue014")."""
        steps = []
        for k in keys:
            steps += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        self.actions({"type": "key", "id": "keyboard", "actions": steps})

    def page_screenshot(self, path):
        """WebDriver's own picture of the page. The web engine never answers it while the
        view draws without GL compositing, as the program's does: screen_shot serves instead."""
        import base64
        Path(path).write_bytes(base64.b64decode(self.cmd("GET", "/screenshot")))

    def stop(self):
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=20)
            except (OSError, WebDriverError):
                pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


class PageRejection(Exception):
    """A promise in the page was rejected; the message is the rejection text."""


def by_text(text, tag="*"):
    """XPath of the innermost elements whose own text, spaces trimmed, is `text`."""
    return f"//{tag}[normalize-space(text())={xpath_literal(text)}]"


def by_title(title, tag="*"):
    return f"//{tag}[@title={xpath_literal(title)} or @aria-label={xpath_literal(title)}]"


def xpath_literal(text):
    if '"' not in text:
        return f'"{text}"'
    if "'" not in text:
        return f"'{text}'"
    parts = text.split('"')
    return "concat(" + ", '\"', ".join(f'"{p}"' for p in parts) + ")"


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


def install_model(root, model):
    """Puts `model` where the program in a private home (`root`, see ProgramHome) looks for its
    model, so that start-up loads it and no model dialog opens."""
    models = Path(root) / "home" / ".local" / "share" / "com.quorv.studio" / "models"
    models.mkdir(parents=True, exist_ok=True)
    shutil.copy(model, models / "model.onnx")


class ProgramHome:
    """A private HOME with XDG folders, so the program touches nothing of the real user."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="quorv-e2e-"))
        self.dirs = {}
        for name, rel in (("HOME", "home"), ("XDG_DATA_HOME", "home/.local/share"),
                          ("XDG_CONFIG_HOME", "home/.config"), ("XDG_CACHE_HOME", "home/.cache"),
                          ("XDG_RUNTIME_DIR", "run")):
            p = self.root / rel
            p.mkdir(parents=True, exist_ok=True)
            self.dirs[name] = str(p)
        os.chmod(self.dirs["XDG_RUNTIME_DIR"], 0o700)
        # Where a program with scripted dialog answers writes down each dialog's request.
        self.dialog_record = self.root / "test-records" / "dialog-requests.jsonl"
        self.dialog_record.parent.mkdir()

    def env(self, display, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QUORV_", "XDG_", "DBUS_", "WAYLAND_"))}
        env.update(self.dirs)
        env.update({"DISPLAY": display, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
                    "DBUS_SESSION_BUS_ADDRESS": "disabled:", "LANG": "C.UTF-8",
                    "QUORV_TEST_DIALOG_REQUESTS": str(self.dialog_record)})
        env.update(extra or {})
        return env

    def dialog_requests(self):
        """What each scripted dialog was asked for, in order: one dict per request with
        dialog ("open", "folder" or "save"), title, suggested_name, folder, filters
        ([{"name", "extensions"}]), multiple and confirm_overwrite."""
        if not self.dialog_record.exists():
            return []
        return [json.loads(line) for line in self.dialog_record.read_text().splitlines()]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def stop_process(proc, timeout=5):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class StalledServer:
    """An HTTP server on 127.0.0.1 that accepts connections and never answers: a download
    against it stays in progress for as long as the test wants."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    @property
    def connections(self):
        return len(self.held)

    def stop(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class ModelServer:
    """Serves one file on 127.0.0.1 in small pieces with pauses, so that the download's progress
    can be watched; or refuses every transfer with 503. Records the transfers it was asked for
    and how many are still being sent."""

    def __init__(self, body, piece, pause, first_pause=1.5):
        self.body = body
        self.refuse = False
        # Faults of real servers: no length anywhere; 416 to every ranged request; the first
        # transfer's connection dropped after this many bytes; a stall after this many bytes
        # of a transfer until `stall_released` is set.
        self.no_length = False
        self.refuse_range = False
        self.drop_after = None
        self.stall_after = None
        self.stall_released = threading.Event()
        self.piece, self.pause, self.first_pause = piece, pause, first_pause
        self.ranges = []  # the Range header of every transfer request, None when absent
        self.sending = 0
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/model.onnx"

    def stop(self):
        if self.stopping.is_set():
            return
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def _handler(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_HEAD(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if not server.no_length:
                    self.send_header("Content-Length", str(len(server.body)))
                self.end_headers()

            def do_GET(self):
                with server.lock:
                    server.ranges.append(self.headers.get("Range"))
                    drop_after, server.drop_after = server.drop_after, None
                if server.refuse:
                    self.send_error(503)
                    return
                start = 0
                match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range") or "")
                if match and server.refuse_range:
                    self.send_response(416)
                    self.send_header("Content-Range", f"bytes */{len(server.body)}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if match and server.no_length:
                    match = None  # such a server sends the whole file
                if match:
                    start = int(match.group(1))
                    self.send_response(206)
                    self.send_header("Content-Range",
                                     f"bytes {start}-{len(server.body) - 1}/{len(server.body)}")
                else:
                    self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if server.no_length:
                    self.close_connection = True  # the body ends when the connection does
                else:
                    self.send_header("Content-Length", str(len(server.body) - start))
                self.end_headers()
                with server.lock:
                    server.sending += 1
                try:
                    self.wfile.flush()
                    if server.stopping.wait(server.first_pause):
                        return
                    sent = 0
                    for at in range(start, len(server.body), server.piece):
                        if drop_after is not None and sent >= drop_after:
                            return
                        if server.stall_after is not None and sent >= server.stall_after:
                            server.stall_after = None
                            while not (server.stall_released.wait(0.1) or server.stopping.is_set()):
                                pass
                        self.wfile.write(server.body[at:at + server.piece])
                        self.wfile.flush()
                        sent += server.piece
                        if server.stopping.wait(server.pause):
                            return
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client gave up: a cancelled download
                finally:
                    with server.lock:
                        server.sending -= 1

        return Handler


def process_ended(pid):
    """True once `pid` has exited (a zombie waiting to be reaped counts as ended)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return any(line.startswith("State:") and "Z" in line.split()[1] for line in f)
    except FileNotFoundError:
        return True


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
    source = subprocess.Popen(
        [sys.executable, str(Path(__file__).with_name("drag_source.py"))] + [str(p) for p in paths],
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


# Page-side helpers, put before every script that reads pixels.
PIXELS_JS = r"""
const E2E = window.__QUORV_E2E__;
const store = E2E.store;
async function decode(url) {
  const img = new Image();
  img.src = url;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const ctx = c.getContext('2d', {willReadFrequently: true});
  ctx.drawImage(img, 0, 0);
  return {w: c.width, h: c.height, data: ctx.getImageData(0, 0, c.width, c.height).data};
}
function at(p, x, y) { const i = (y * p.w + x) * 4; return Array.from(p.data.slice(i, i + 4)); }
// The view redraws on the next animation frames (about 30 a second under Xvfb).
async function frames(n = 3) { for (let i = 0; i < n; i++) await new Promise(r => requestAnimationFrame(r)); }
function viewCanvas() { return document.querySelector('[data-testid=preview-view] canvas'); }
function viewPixels() {
  const c = viewCanvas();
  const ctx = c.getContext('2d', {willReadFrequently: true});
  return {w: c.width, h: c.height, data: ctx.getImageData(0, 0, c.width, c.height).data};
}
async function readFile(path) {
  return await window.__QUORV_SHELL__.invoke('read_file_as_data_url', {path});
}
// Pixels of two pictures that differ: alpha exactly, colour by more than `tol` levels once
// weighted by alpha (what a pixel adds when composited). Unweighted, a faint edge pixel's
// colour depends on how it was premultiplied: the web view's PNG decoder truncates where a
// canvas rounds, 195 against 203 at alpha 34, both 26.5 levels of green on screen.
function differences(a, b, tol) {
  if (a.w !== b.w || a.h !== b.h) return -1;
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const al = a.data[i + 3];
    if (al !== b.data[i + 3]) { n++; continue; }
    for (let k = 0; k < 3; k++) {
      if (Math.abs(a.data[i + k] - b.data[i + k]) * al / 255 > tol) { n++; break; }
    }
  }
  return n;
}
"""


PAGE_READY = "document.readyState === 'complete' && !!window.__QUORV_SHELL__"


def open_page(env, program, log_path, ready=PAGE_READY):
    """WebKitWebDriver driving a fresh instance of `program` whose embedded page has loaded
    and offers the bridge (`ready`, a script expression, holds). The driver is stopped again
    if that does not happen."""
    log_path.parent.mkdir(parents=True, exist_ok=True)
    driver = WebDriver(env, log_path)
    try:
        driver.start_session(program, ["--automation"])
        wait_until(lambda: driver.execute(f"return {ready};"), 30, "the embedded page")
    except Exception:
        driver.stop()
        raise
    return driver


class ProgramTestCase(unittest.TestCase):
    """One program instance for the whole class: a private home, its own Xvfb and the page
    loaded. Subclasses name their WebDriver log and may add variables to the program's
    environment in program_env (called with the private home's root folder)."""

    ARGS = None  # the script's options, set by run_tests
    WEBDRIVER_LOG = "e2e-webdriver.log"
    PAGE_READY = PAGE_READY

    @classmethod
    def program_env(cls, root):
        return {}

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        cls.home = ProgramHome()
        cls.log_path = cls.ARGS.artifacts / cls.WEBDRIVER_LOG
        try:
            env = cls.home.env(cls.xvfb.display, cls.program_env(cls.home.root))
            cls.driver = open_page(env, cls.ARGS.program, cls.log_path, cls.PAGE_READY)
        except Exception:
            cls.xvfb.stop()
            cls.home.remove()
            raise

    def tearDown(self):
        # The program's complaints since the last test (its start-up, for the first) are
        # this test's.
        self.driver.program_output.check()

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()
        cls.xvfb.stop()
        cls.home.remove()
        # What it printed after the last test, its closing included.
        cls.driver.program_output.check(final=True)

    @classmethod
    def wait_for_page(cls):
        wait_until(lambda: cls.driver.execute(f"return {cls.PAGE_READY};"), 30,
                   "the embedded page")

    def invoke(self, cmd, args=None):
        return self.driver.run_async(
            "return await window.__QUORV_SHELL__.invoke(args[0], args[1]);", cmd, args or {})

    def assert_rejected(self, cmd, text, args=None):
        with self.assertRaises(PageRejection) as caught:
            self.invoke(cmd, args)
        self.assertEqual(str(caught.exception), text)


def run_tests(*path_options):
    """Parses the --<name> path options of a test script. Returns them and a function that
    runs unittest with the remaining arguments (the script stores the options first, as
    its tests read them)."""
    parser = argparse.ArgumentParser()
    for name in path_options:
        parser.add_argument(f"--{name}", type=Path, required=True)
    args, rest = parser.parse_known_args()
    ProgramTestCase.ARGS = args
    return args, lambda: unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def main(module_globals, *path_options):
    """A test script's entry: stores its --<name> path options as the script's ARGS, which
    its tests read, then runs unittest with the remaining arguments."""
    module_globals["ARGS"], run = run_tests(*path_options)
    run()


class UiTestCase(ProgramTestCase):
    """A program instance whose interface has left its splash: the tests drive it by what a
    user sees (texts, titles), and keep screenshots of what they saw."""

    LAYOUT_READY = ("document.querySelector('[data-testid=title-bar]') !== null && "
                    "!document.body.innerText.includes('正在初始化...')")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.wait_for_layout()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def wait_for_layout(cls, timeout=60):
        wait_until(lambda: cls.driver.execute(f"return {cls.LAYOUT_READY};"), timeout,
                   "the interface's layout")

    def click_text(self, text, tag="*", timeout=10):
        return self.driver.click(by_text(text, tag), timeout)

    def click_title(self, title, timeout=10):
        return self.driver.click(by_title(title), timeout)

    def wait_text(self, text, timeout=10):
        """Waits until `text` shows somewhere in the page's visible text."""
        return wait_until(lambda: self.driver.execute(
            "return document.body.innerText.includes(arguments[0]);", text), timeout, repr(text))

    def wait_no_text(self, text, timeout=10):
        return wait_until(lambda: not self.driver.execute(
            "return document.body.innerText.includes(arguments[0]);", text), timeout,
            f"{text!r} to go")

    def screenshot(self, name):
        """Keeps a screenshot of the whole screen as build/test-artifacts/<name>.png."""
        self.ARGS.artifacts.mkdir(parents=True, exist_ok=True)
        path = self.ARGS.artifacts / f"{name}.png"
        # Let the page draw what it holds: two frames, then a moment for the window to show it.
        self.driver.run_async("await new Promise((r) => requestAnimationFrame(() => "
                              "requestAnimationFrame(r)));")
        time.sleep(0.5)
        screenshot_root(self.xvfb.display, path)
        return path

    def wait_dialog_still(self):
        """Waits until the dialog has ended its opening animation and holds its place: a
        click computed on a moving dialog can land on the overlay, which closes it."""
        last = [None]

        def still():
            rect = self.driver.execute(
                "const d = document.querySelector('[role=dialog]');"
                "if (!d || d.getAnimations().length > 0) return null;"
                "const r = d.getBoundingClientRect(); return [r.x, r.y, r.width, r.height];")
            same = rect is not None and rect == last[0]
            last[0] = rect
            return same

        wait_until(still, 10, "the dialog to hold still", interval=0.2)

    def choose(self, select_label, option):
        """Picks `option` in the drop-down titled `select_label`."""
        self.click_title(select_label)
        self.driver.click(f"//*[@role='option'][normalize-space(.)={xpath_literal(option)}]")
        wait_until(lambda: self.driver.execute(
            "return !document.querySelector('[role=option]');"), 5, "the list to close")

    def page(self, body, *args):
        """Runs `body` in the page after the pixel helpers (PIXELS_JS)."""
        return self.driver.run_async(PIXELS_JS + body, *args)

    def add_and_select(self, path):
        """Drops the file on the window (the shell's file-drop event), selects its task and
        waits for its view."""
        self.page("""
          window.__viewBefore = store.getState().exportFn;
          const before = store.getState().tasks.length;
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          for (let i = 0; i < 100 && store.getState().tasks.length === before; i++)
            await new Promise(r => setTimeout(r, 20));
          const tasks = store.getState().tasks;
          store.getState().selectTask(tasks[tasks.length - 1].id);""", str(path))
        # The old view stays up while the newly selected task's is built: wait for another.
        wait_until(lambda: self.page(
            "const f = store.getState().exportFn;"
            "return f !== null && viewCanvas() !== null && f !== window.__viewBefore;"),
            20, "the view")

    def settings(self, **fields):
        """Lays `fields` over the processing settings through the store; None removes a setting
        (undefined in the store), as clearing a field in the panel does."""
        self.page("""
          const f = args[0];
          for (const k of Object.keys(f)) if (f[k] === null) f[k] = undefined;
          store.getState().updateSettings(f);""", fields)

    def run_selected(self, timeout=120):
        """"开始抠图" for the selected task; returns the task's new result once its view is up."""
        self.page("window.__oldExport = store.getState().exportFn;")
        self.click_text("开始抠图")
        # The view is rebuilt for the new result: a new export function is registered.
        wait_until(lambda: self.page(
            "const f = store.getState().exportFn; return f !== null && f !== window.__oldExport;"),
            timeout, "the result's view")
        return self.page("""
          const s = store.getState();
          return s.tasks.find(t => t.id === s.selectedTaskId).result;""")

    def view_pixel_of_document(self, dx, dy, size):
        """The view's pixel showing document point (dx, dy), from the zoom and centring rules;
        `size` is the picture's size, the document's when no target size is set."""
        return self.page("""
          await frames();
          // Between one view and the next there is none for a moment: wait for the next.
          for (let i = 0; i < 300 && viewCanvas() === null; i++) await frames();
          const c = viewCanvas();
          const ratio = c.width / c.clientWidth;
          const s = store.getState().currentSettings;
          const doc = [s.targetWidth || args[2], s.targetHeight || args[3]];
          const view = [c.clientWidth, c.clientHeight];
          const z = Math.min(2, Math.min(view[0] / doc[0], view[1] / doc[1]));
          const ox = (view[0] - doc[0] * z) / 2, oy = (view[1] - doc[1] * z) / 2;
          const x = Math.round((ox + (args[0] + 0.5) * z) * ratio);
          const y = Math.round((oy + (args[1] + 0.5) * z) * ratio);
          return at(viewPixels(), x, y);""", dx, dy, *size)

    def zoom_text(self):
        return self.page("""
          const t = [...document.querySelectorAll('span')].map(e => e.textContent)
            .find(s => /^\\d+%$/.test(s));
          return t;""")

    def drop_on_window(self, paths, arrived, at=(700, 450), wm_class=WM_CLASS):
        """Drags `paths` from a stand-in file manager onto the window point `at` until
        `arrived()` holds: a drag on a loaded machine may be cancelled, so up to three times."""
        _, _, _, wx, wy = mapped_window_of(self.xvfb.display, wm_class)
        for _ in range(3):
            drag_files_onto(self.xvfb.display, self.home.env(self.xvfb.display), paths,
                            (wx + at[0], wy + at[1]))
            try:
                wait_until(arrived, 5, "the dropped files")
                return
            except TimeoutError:
                pass
        self.fail("the dropped files never reached the window")


class ServedModelCase(UiTestCase):
    """A program started without a model whose download comes from a ModelServer that
    program_env puts into `cls.server`; the server ends with the class."""

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        except Exception:
            if "server" in cls.__dict__:
                cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.server.stop()

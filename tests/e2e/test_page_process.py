"""The window after its page's web process is killed, as the out-of-memory killer would: the
page is loaded again and answers, a run cut off by the end still writes its result; a page
that keeps ending gives way to a message whose button brings the page back.

  python3 test_page_process.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import ctypes
import json
import os
import signal
import subprocess
import time
from pathlib import Path

from PIL import Image

import harness

ARGS = None
ROWS = harness.ROWS
ENDED = "the page's web process ended (crashed or killed)"
GAVE_UP = "3 times within 60 s: the window shows a message instead of loading the page again"


def photo(path, size):
    """A photo of noise: slow enough to decode, matte and write that a run can be cut off."""
    Image.frombytes("RGB", size, os.urandom(size[0] * size[1] * 3)).save(path, compress_level=1)
    return path


def web_processes(program_pid):
    """PIDs of the program's web processes (WebKitWebProcess children of it)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == program_pid and name == "WebKitWebProces" and fields[0] != "Z":
            found.append(int(entry))
    return found


def press_return(display, at):
    """Moves the pointer to the screen point `at` (the window takes the keyboard where the
    pointer is) and presses Return there, through the XTest extension, as a user would."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        xtst.XTestFakeMotionEvent(dpy, -1, int(at[0]), int(at[1]), 0)
        code = x11.XKeysymToKeycode(dpy, 0xFF0D)  # XK_Return
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class PageProcessCase(harness.UiTestCase):
    """A program with a model whose open dialog answers each "添加图片" with the next photo.

    WebKitWebDriver ends its session when the page's process ends, and a driver that started
    the program cannot start another session with it. So the test starts the program itself,
    with the web engine's remote inspector on, and the driver attaches to that: after an end,
    a new session reaches the page that was loaded again."""

    PROGRAM_LOG = None

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        pictures = root / "pictures"
        pictures.mkdir()
        cls.photos = [photo(pictures / f"photo_{i}.png", (2400, 1600)) for i in range(4)]
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_files": [[str(p)] for p in cls.photos]}))
        cls.out_dir = root / "home" / "Downloads" / "quorv_output"
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    @classmethod
    def setUpClass(cls):
        cls.xvfb = harness.Xvfb()
        cls.home = harness.ProgramHome()
        cls.ARGS.artifacts.mkdir(parents=True, exist_ok=True)
        cls.log_path = cls.ARGS.artifacts / cls.PROGRAM_LOG
        target = f"127.0.0.1:{harness.free_port()}"
        env = cls.home.env(cls.xvfb.display, cls.program_env(cls.home.root))
        env["WEBKIT_INSPECTOR_SERVER"] = target
        cls.program_log = open(cls.log_path, "wb")
        cls.program = subprocess.Popen([str(cls.ARGS.program), "--automation"], env=env,
                                       stdout=cls.program_log, stderr=subprocess.STDOUT)
        cls.pid = cls.program.pid
        try:
            cls.driver = harness.WebDriver(
                env, cls.ARGS.artifacts / cls.WEBDRIVER_LOG, [f"--target={target}"])
            harness.wait_until(cls.attach, 60, "a session with the program's page")
            cls.wait_for_page()
            cls.wait_for_layout()
            cls.window = harness.mapped_window_of(cls.xvfb.display, harness.WM_CLASS)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if "driver" in cls.__dict__:
            cls.driver.stop()
        harness.stop_process(cls.program)
        cls.program_log.close()
        cls.xvfb.stop()
        cls.home.remove()

    @classmethod
    def attach(cls):
        """A new driver session with the program's page; False while there is none to have."""
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}}
        try:
            cls.driver.session = cls.driver._request("POST", "/session", caps)["sessionId"]
            cls.driver.cmd("POST", "/timeouts", {"script": 30000, "pageLoad": 30000})
            return True
        except (OSError, harness.WebDriverError, KeyError, TypeError):
            return False

    def log(self):
        return self.log_path.read_text(errors="replace")

    def rows(self):
        return len(self.driver.find_all(ROWS))

    def add_photo(self):
        """"添加图片" as a user clicks it; waits for the photo's row."""
        before = self.rows()
        self.click_text("添加图片")
        harness.wait_until(lambda: self.rows() == before + 1, 15, "the added photo's row")

    def kill_web_process(self, killed):
        """Kills the page's web process (one that is not in `killed`) with SIGKILL."""
        pids = harness.wait_until(
            lambda: [p for p in web_processes(self.pid) if p not in killed], 30,
            "the page's web process")
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        killed.add(pids[0])

    def wait_for_new_page(self):
        """Waits until a page loaded after the one marked by mark_page() answers and has left
        its splash; the driver's session ended with the old page, so a new one is made."""
        def new_page():
            try:
                return self.driver.execute(
                    f"return {harness.PAGE_READY} && window.__e2eOldPage === undefined;")
            except harness.WebDriverError as e:
                if "invalid session id" in str(e):
                    self.attach()
                return False
        harness.wait_until(new_page, 60, "the page loaded again")
        self.wait_for_layout()

    def mark_page(self):
        self.driver.execute("window.__e2eOldPage = true;")

    def assert_no_glib_complaints(self):
        """Through the ends and the loads, the program printed no GLib, GTK or WebKit
        CRITICAL or WARNING."""
        complaints = [line for line in self.log().splitlines()
                      if "-CRITICAL **" in line or "-WARNING **" in line]
        self.assertEqual(complaints, [])


class PageEndsOnceTest(PageProcessCase):
    WEBDRIVER_LOG = "e2e-page-process-once-webdriver.log"
    PROGRAM_LOG = "e2e-page-process-once-program.log"

    def test_the_page_is_loaded_again_and_a_cut_off_run_still_writes(self):
        self.add_photo()
        self.driver.click(f"({ROWS})[1]")
        self.click_text("开始抠图")
        # Killed while the run's call waits for its answer.
        self.wait_text("处理中")
        self.mark_page()
        self.kill_web_process(set())

        self.wait_for_new_page()
        harness.wait_until(lambda: ENDED + "; loading the page again" in self.log(), 10,
                           "the log's line on the loaded page")
        # The run was the program's, not the page's: its result is written all the same, and
        # its answer, meant for the page that ended, leaves the new one alone.
        result = self.out_dir / "photo_0_matting.png"
        harness.wait_until(result.is_file, 120, "the cut-off run's result")
        self.assertEqual(self.rows(), 0)
        self.add_photo()
        self.wait_text("共 1 张图片")
        self.screenshot("e2e-page-loaded-again")
        self.assertEqual(self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().tasks.map((t) => t.status);"),
            ["idle"])
        self.assertNotIn(GAVE_UP, self.log())
        self.assert_no_glib_complaints()


class PageKeepsEndingTest(PageProcessCase):
    WEBDRIVER_LOG = "e2e-page-process-keeps-ending-webdriver.log"
    PROGRAM_LOG = "e2e-page-process-keeps-ending-program.log"

    def test_a_page_that_keeps_ending_gives_way_to_a_message(self):
        killed = set()
        for i in range(3):
            if i > 0:
                # Killed while it starts, a web process takes the program down with it (the
                # web engine's own rule): each is killed once its page answers.
                self.wait_for_new_page()
            self.mark_page()
            self.kill_web_process(killed)
        harness.wait_until(lambda: GAVE_UP in self.log(), 30, "the log's line on giving up")
        self.assertEqual(self.log().count(ENDED + "; loading the page again"), 2)
        # No page to draw it: the window's own message, as the screen shows it.
        time.sleep(0.5)
        harness.screenshot_root(self.xvfb.display, self.ARGS.artifacts / "e2e-page-ended-notice.png")

        # Its button is the window's focus: Return brings the page back. No page answers
        # before that, so the one that answers next is a new one.
        _, w, h, x, y = self.window
        press_return(self.xvfb.display, (x + w // 2, y + h // 2))
        self.wait_for_new_page()
        self.add_photo()
        self.wait_text("共 1 张图片")
        self.assertIn("loading the page again, as the user asked", self.log())
        self.assert_no_glib_complaints()


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")

"""Test cases with one program instance per class, and a test script's entry."""
import argparse
import sys
import time
import unittest
from pathlib import Path

from .page import PIXELS_JS, by_text, by_title, xpath_literal
from .program import PAGE_READY, WM_CLASS, ProgramHome, open_page
from .screen import Xvfb, drag_files_onto, mapped_window_of, screenshot_root
from .waiting import wait_until
from .webdriver import PageRejection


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
